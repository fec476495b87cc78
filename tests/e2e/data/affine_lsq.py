# Independent least-squares solution of the affine test network of
# tests/e2e/transform_test.cpp: "gen" prints the noisy observations, "solve
# <file of the fifteen observations>" the adjusted parameters and accuracies.
import sys
import numpy as np
rho=np.pi/200
def aff(x,p):
    d=x-p[:3]; ay,az,bx,bz,gx,gy=p[3:9]; mx,my,mz=p[9:12]
    c,s=np.cos,np.sin
    u0=(c(bx)*c(gx)*d[0]-c(bx)*s(gx)*d[1]+s(bx)*d[2])/mx
    u1=((s(gy)*c(ay)+c(gx)*s(bz)*s(ay))*d[0]+(c(gy)*c(ay)-s(gx)*s(bz)*s(ay))*d[1]-s(ay)*c(bz)*d[2])/my
    u2=((s(gy)*s(az)-c(gx)*s(bz)*c(az))*d[0]+(c(gy)*s(az)+s(gx)*s(bz)*c(az))*d[1]+c(az)*c(bz)*d[2])/mz
    return np.array([u0,u1,u2])
P=np.array([[5000,1000,100],[5400,1300,130],[5200,1800,90],[4700,1600,160],[5100,1400,400.]])
if sys.argv[1]=='gen':
    rng=np.random.default_rng(15)
    p=np.array([4000,500,-20, 1.1*rho,1.3*rho, -0.7*rho,-0.5*rho, 2.2*rho,2.0*rho, 1.0001,0.9998,1.0003])
    L=np.array([aff(x,p) for x in P])
    print(np.round(L+rng.normal(0,0.003,L.shape),4))
    sys.exit()
L=np.array([float(t) for t in open(sys.argv[2]).read().split()])
f=lambda p: np.concatenate([aff(x,p) for x in P])
p=np.array([4000.5,499.5,-19.5, 0,0,0,0,0,0, 1,1,1.0])
for it in range(30):
    J=np.zeros((15,12))
    for j in range(12):
        h=1e-3 if j<3 else 1e-7
        e=np.zeros(12);e[j]=h
        J[:,j]=(f(p+e)-f(p-e))/(2*h)
    dp=np.linalg.lstsq(J,L-f(p),rcond=None)[0]; p=p+dp
    if np.abs(dp).max()<1e-13: break
v=f(p)-L; s=0.004
s0=np.sqrt(v@v/s**2/3); Q=np.linalg.inv(J.T@J/s**2); sd=s0*np.sqrt(np.diag(Q))
np.set_printoptions(precision=9,suppress=True,linewidth=150)
print('T',p[:3]); print('gon',p[3:9]/rho); print('m',p[9:]); print('s0',s0)
print('sd mm',sd[:3]*1000); print('mgon',sd[3:9]*1000/rho); print('ppm',sd[9:]*1e6)
