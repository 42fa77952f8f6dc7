// Minimisation package: an objective written against one record, TSminpack, bound to the
// quasi-Newton minimiser gbminwel through two wrappers; a single-run driver (minfinder);
// and a block-wise driver of the posterior mode of a state model (model parameters, then
// transition-matrix parameters, until the blocks stop improving, then all parameters),
// under a criterion that shrinks and an iteration limit that grows from pass to pass, with
// its settings from identifier-line sections of a text file and its report to FPTR_DEBUG.
//
// Module state (process-global, one minimisation at a time): MINPACK_GBMINWEL_PS, the
// record the wrappers serve; GRADSTPS_GBMINWEL; the objective binding of the framework;
// FPTR_DEBUG (declared with the containers). Every failure ends the program through
// fn_DisplayError (status 1).
#ifndef MSV_NUMERICAL_MINPACK_H
#define MSV_NUMERICAL_MINPACK_H

#include <cstdio>

#include "numerical/containers.h"
#include "switch/state_model.h"

#define MINPACKAGE_GBMINWEL 1  // bit of TSminpack::package that selects gbminwel

struct TSminpack_tag;
typedef double (*TFminobj)(struct TSminpack_tag *);  // value at xtemp_dv
typedef void (*TFmingrad)(struct TSminpack_tag *);   // gradient at xtemp_dv into gtemp_dv
typedef void *(*TFmindestroy_etcproject)(void *);
typedef TStateModel *(*TFDestroyTStateModel)(TStateModel *);

typedef struct TSminpack_tag {
  int package;
  TSdvector *x_dv;     // the point (owned)
  TSdvector *g_dv;     // gradient at the point (owned)
  TSdvector *xtemp_dv; // record only: points at the minimiser's trial point
  TSdvector *gtemp_dv; // record only: points at the minimiser's gradient output
  TSdvector *x0_dv;    // copy of the starting point (owned)
  void *etc_package_ps;  // TSetc_gbminwel for package 1 (owned)
  void *etc_project_ps;  // owned when DestroyTSetc_project is set
  TFmindestroy_etcproject DestroyTSetc_project;
  char *filename_printout;  // restart-file name for gbminwel (not owned); null: its default
  TFminobj minobj;
  TFmingrad mingrad;  // null: gbminwel's numerical gradient
  double fret;
  double fret0;
} TSminpack;

typedef struct TSetc_gbminwel_tag {
  double **args;  // _k arrays, owned
  int *dims;      // owned
  int _k;
  TSdmatrix *Hx_dm;  // inverse Hessian, n x n; flag 0 until set
  double crit;
  int itmax;
  double ini_h_gbminwel;
  int indxnumgrad_gbminwel;
  double gradstps_gbminwel;
  int badg;
  int niter;
  int fcount;
  int retcode;
} TSetc_gbminwel;

typedef struct TSargs_blockgbminwel_tag {
  double criterion_start;
  double criterion_end;
  double criterion_increment;
  int max_iterations_start;
  double max_iterations_increment;
  double ini_h_scale;
  int max_block_iterations;
  TSdvector *gradstps_gbminwel_dv;  // steps of block 1, block 2, all parameters (owned)
} TSargs_blockgbminwel;

typedef struct TSetc_minproj_tag {
  TStateModel *smodel_ps;
  TFDestroyTStateModel DestroyTStateModel;
  TSargs_blockgbminwel *args_blockgbminwel_ps;
  TSargs_blockgbminwel *(*DestroyTSargs_blockgbminwel)(TSargs_blockgbminwel *);
} TSetc_minproj;

typedef struct TSpackage_imslconlin_tag {
  int nvars;
  int neqs;
  int ncons;
  TSdvector *lh_coefs_dv;
  TSdvector *rh_constraints_dv;
  TSdvector *lowbounds_dv;
  TSdvector *upperbounds_dv;
  double crit;
  int itmax;
} TSpackage_imslconlin;

typedef struct TSpackage_congrad1_tag {
  double crit;
  int itmax;
  int niters;
} TSpackage_congrad1;

extern TSminpack *MINPACK_GBMINWEL_PS;

// Record and companions. With etcproject_func the record takes over *etc_project_pps and
// sets it to null.
TSminpack *CreateTSminpack(TFminobj minobj_func, void **etc_project_pps,
                           TFmindestroy_etcproject etcproject_func, TFmingrad mingrad_func,
                           char *filename_printout, const int n, const int package);
// Also clears MINPACK_GBMINWEL_PS when it points at the record.
TSminpack *DestroyTSminpack(TSminpack *minpack_ps);
TSetc_gbminwel *DestroyTSetc_gbminwel(TSetc_gbminwel *etc_gbminwel_ps);

// gbminwel's calling forms over the record in MINPACK_GBMINWEL_PS.
double minobj_gbminwelwrap(double *x, int n, double **g_args, int *g_dims);
int mingrad_gbminwelwrap(double *x, int n, double *g, double **g_args, int *g_dims);
TSminpack *SetMingbminwelGlobal(TSminpack *minpack_gbminwel_ps);

// One gbminwel run from x_dv (flag set), in place.
void minfinder(TSminpack *minpack_ps);

// Block-wise driver: settings, project record, the driver, the start-point initialisers.
TSargs_blockgbminwel *CreateTSargs_blockgbminwel(FILE *fptr_input1);
TSargs_blockgbminwel *DestroyTSargs_blockgbminwel(TSargs_blockgbminwel *args_blockgbminwel_ps);
TSetc_minproj *CreateTSetc_minproj(TStateModel **smodel_pps,
                                   TFDestroyTStateModel DestroyTStateModel_func,
                                   TSargs_blockgbminwel **args_blockgbminwel_pps,
                                   TSargs_blockgbminwel *(*DestroyTSargs_blockgbminwel)(
                                       TSargs_blockgbminwel *));
TSetc_minproj *DestroyTSetc_minproj(TSetc_minproj *etc_minproj_ps);
void minfinder_blockgbminwel(TSminpack *minpack_ps);
// indxStartValuesForMin 1: model parameters from gphi_dv, transition-matrix parameters
// from the model; 0: all n values from the file filename_sp.
void InitializeForMinproblem(TSminpack *minpack_ps, char *filename_sp, TSdvector *gphi_dv,
                             int indxStartValuesForMin);
void InitializeForMinproblem_const(TSminpack *minpack_ps, char *filename_sp, TSdvector *gphi_dv,
                                   int indxStartValuesForMin);

// Settings records of other minimisers, created and freed only.
TSpackage_imslconlin *CreateTSpackagae_imslconlin(const int nvars, const int neqs,
                                                  const int ncons);
TSpackage_imslconlin *DestroyTSpackagae_imslconlin(TSpackage_imslconlin *package_imslconlin_ps);
TSpackage_congrad1 *CreateTSpackage_congrad1(void);
TSpackage_congrad1 *DestroyTSpackage_congrad1(TSpackage_congrad1 *package_congrad1_ps);

#endif
