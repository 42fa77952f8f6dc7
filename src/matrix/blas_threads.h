// The thread count of the BLAS and LAPACK library the process has loaded.
#ifndef MSV_MATRIX_BLAS_THREADS_H
#define MSV_MATRIX_BLAS_THREADS_H

// Sets the library to one thread, and stops the pool of workers OpenBLAS started as it
// loaded, unless one of OPENBLAS_NUM_THREADS, OMP_NUM_THREADS, GOTO_NUM_THREADS or
// MKL_NUM_THREADS holds a value, which the library then follows on its own. Called first
// thing in a program's main; harmless for a library without threads.
void kb_LimitBlasThreads(void);

#endif
