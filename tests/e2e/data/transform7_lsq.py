# Independent least-squares solution of the 7-parameter test network of
# tests/e2e/transform_test.cpp: "gen" prints the noisy observations, "solve
# <file of the twelve observations>" the adjusted parameters and accuracies.
import sys
import numpy as np
rho=np.pi/200
def rx(t): return np.array([[1,0,0],[0,np.cos(t),-np.sin(t)],[0,np.sin(t),np.cos(t)]])
def ry(t): return np.array([[np.cos(t),0,np.sin(t)],[0,1,0],[-np.sin(t),0,np.cos(t)]])
def rz(t): return np.array([[np.cos(t),-np.sin(t),0],[np.sin(t),np.cos(t),0],[0,0,1]])
P=np.array([[1000,2000,300],[1800,2100,320],[1500,2900,280],[900,2600,350.]])
def f(x):
    R=rx(x[3])@ry(x[4])@rz(x[5])
    return (x[:3]+x[6]*(R@P.T).T).ravel()
if sys.argv[1]=='gen':
    rng=np.random.default_rng(14)
    x=np.array([100.0,-50.0,20.0,0.8*rho,-1.2*rho,200.05*rho,1.00002])
    print(np.round(f(x)+rng.normal(0,0.004,12),4).reshape(4,3)); sys.exit()
L=np.array([float(t) for t in open(sys.argv[2]).read().split()])
x=np.array([99,-49,21,0,0,199.9*rho,1.0])
for it in range(20):
    J=np.zeros((12,7))
    for j in range(7):
        h=1e-6 if j>=3 else 1e-3
        e=np.zeros(7);e[j]=h
        J[:,j]=(f(x+e)-f(x-e))/(2*h)
    dx=np.linalg.lstsq(J,L-f(x),rcond=None)[0]; x=x+dx
    if np.abs(dx).max()<1e-13: break
v=f(x)-L; s=0.005
s0=np.sqrt((v@v)/s**2/5)
Q=np.linalg.inv(J.T@J/s**2)
sd=s0*np.sqrt(np.diag(Q))
np.set_printoptions(precision=10,suppress=True,linewidth=150)
print('T',x[:3],'gon',x[3:6]/rho,'ppm',(1-x[6])*1e6)
print('s0',s0)
print('sd mm',sd[:3]*1000,'mgon',sd[3:6]*1000/rho,'ppm',sd[6]*1e6)
