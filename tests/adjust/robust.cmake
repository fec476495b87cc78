gelvo_test(test_adjust_robust robust_test.cpp network_fixture.cpp)
