gelvo_test(test_MAT_robust
  robust_l1_test.cpp
  robust_linf_test.cpp
  robust_svd_test.cpp
  robust_ftool_test.cpp
)
