// The shared model library, libpaddy.so: the subsystems' archives go into it
// whole; only the calls of include/paddy/paddy.h are visible outside it.
