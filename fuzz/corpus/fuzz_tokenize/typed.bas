100 rem typed
110 print "A""B";:: goto 100
120 data 1, "two", three ,
130 image ###.##
140 a=1.E-1 ! note  
