// Block-wise posterior-mode driver over a state model: its settings file, its project
// record, the start-point initialisers and the passes of block and overall minimisations.
#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "numerical/container_io.h"
#include "numerical/gbminwel.h"
#include "numerical/mathlib.h"
#include "numerical/minpack.h"
#include "switch/objective.h"
#include "switch/state_model.h"

namespace {

// Flag put on an inverse Hessian once it holds a scaled identity: the whole array is filled and
// the matrix is symmetric, so the general and both symmetric readings hold.
const int kSymmetricGeneral = M_GE | M_SU | M_SL;
const int kGradientSteps = 3;  // block 1, block 2, all parameters
// Used when the settings file has no section for the steps. The driver reads them by position: 0
// for model parameters, 1 for transition-matrix parameters, 2 for the run over all parameters.
const double kDefaultGradientSteps[kGradientSteps] = {0.01, 1.0e-3, 1.0e-3};

// The number is read after its identifier line has been found, and value is used after a
// successful read, so it needs no initial value. A missing section and an unreadable number both
// give the fallback without a message.
double read_double(FILE *f, const char *id, double fallback) {
  double value;
  return fn_SetFilePosition(f, id) && fn_ReadVector_lf(f, &value, 1) ? value : fallback;
}

// Integer counterpart of read_double, with the same silent fallback.
int read_int(FILE *f, const char *id, int fallback) {
  int value;
  return fn_SetFilePosition(f, id) && fn_ReadVector_int(f, &value, 1) ? value : fallback;
}

// A missing section is legal and gives the defaults, but a section that is present must be
// complete, or the program ends. In both cases the caller owns the new vector.
TSdvector *read_gradient_steps(FILE *f) {
  const char *id = "//== gradstps_gbminwel_dv ==//";
  if (!fn_SetFilePosition(f, id)) {
    TSdvector *steps_dv = CreateVector_lf(kGradientSteps);
    for (int k = 0; k < kGradientSteps; ++k) steps_dv->v[k] = kDefaultGradientSteps[k];
    steps_dv->flag = V_SET;
    return steps_dv;
  }
  // The section starts with its own length, then the values: a row with 3 followed by 0.01 0.001
  // 0.001 gives the defaults again.
  int count;
  if (!fn_ReadVector_int(f, &count, 1))
    fn_DisplayError(".../fpq_comfuns/CreateTSinput(): check the first integer in the first row below "
                    "the line //== gradstps_gbminwel_dv ==// in the input data file");
  // The driver takes one step for each of its three minimisations.
  if (count < kGradientSteps)
    fn_DisplayError(".../fpq_comfuns/CreateTSinput(): the first integer below the line "
                    "//== gradstps_gbminwel_dv ==// must be at least 3 (steps of block 1, block 2 "
                    "and all parameters)");
  // Sized by the count in the file, so a count of 5 reads five steps, of which the driver uses the
  // first three.
  TSdvector *steps_dv = CreateVector_lf(count);
  if (!ReadVector_lf(f, steps_dv))
    fn_DisplayError(".../fpq_comfuns/CreateTSinput(): check the data matrix or vector after the first "
                    "row below the line //== gradstps_gbminwel_dv ==// in the input data file");
  steps_dv->flag = V_SET;
  return steps_dv;
}

// Debug report: nothing when the stream is not open.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The stream is flushed after each message, so progress can be followed while a long minimisation
// is still running.
void report(const char *format, ...) {
  if (!FPTR_DEBUG) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(FPTR_DEBUG, format, ap);
  va_end(ap);
  std::fflush(FPTR_DEBUG);
}

// Truncated toward zero; a limit past the range of int stays at INT_MAX.
int grown_limit(int niters, double factor) {
  // The product is formed in double and range-checked before the cast, because converting an
  // out-of-range double to int is undefined. From 50 with factor 1.5 the limits run 50, 75, 112
  // (from 112.5), 168. The negated comparison also sends a NaN to INT_MAX.
  const double next = niters * factor;
  if (!(next < (double)INT_MAX)) return INT_MAX;
  if (next <= (double)INT_MIN) return INT_MIN;
  return (int)next;
}

// The flag is written after the fill, so it is this combination that stays on the matrix whatever
// the fill leaves there.
void reset_inverse_hessian(TSdmatrix *H_dm, double scale) {
  InitializeDiagonalMatrix_lf(H_dm, scale);
  H_dm->flag = kSymmetricGeneral;
}

// One posterior minimisation of n elements at x from scale * I with gradient step h.
void minimise_block(double *x, int n, TSdmatrix *H_dm, double *g, double *f, double scale,
                    double h, double crit, int niters) {
  // Each run starts again from scale * I, so no curvature is carried over from an earlier run on
  // the same block, which was made at other values of the remaining parameters.
  reset_inverse_hessian(H_dm, scale);
  // The step reaches the numerical gradient through this global, not through an argument, so it
  // has to be set before the call and again for each block.
  GRADSTPS_GBMINWEL = h;
  int itct, fcount, retcode;
  // The null after g stands for the gradient function and selects the numerical gradient. x and *f
  // are updated in place. The iteration count, function count and return code stay local: the
  // driver judges progress by *f alone.
  gbminwel(PosteriorObjectiveFunction_gbminwel, x, n, H_dm->M, g, nullptr, f, crit, &itct, niters,
           &fcount, &retcode, nullptr, nullptr);
}

// Reads n numbers from the start of a file; a number that does not read ends the program.
void read_start_point(TSdvector *x_dv, const char *filename_sp, const char *routine) {
  FILE *f = hxFopen(filename_sp, "r");
  std::rewind(f);
  // Asks for as many numbers as x_dv has elements; whatever follows them in the file is not read.
  if (!fn_ReadVector_lf(f, x_dv->v, x_dv->n)) {
    std::printf("Error: optpackage/%s() -- cannot read the number from the file %s.  Check the data file",
                routine, filename_sp);
    std::fflush(stdout);
    std::exit(1);
  }
  x_dv->flag = V_SET;
  std::fclose(f);
}

// Fills the first m elements of x_dv from gphi_dv.
void copy_model_parameters(TSdvector *x_dv, const TSdvector *gphi_dv) {
  // A view on the stack that borrows the storage of x_dv but has the length of gphi_dv, so the
  // copy sees two vectors of equal length. With 10 elements in x_dv and 7 in gphi_dv, elements 0
  // to 6 are written and 7 to 9 keep their values. The view owns nothing and must not be
  // destroyed.
  TSdvector head = {x_dv->v, gphi_dv->n, V_SET};
  CopyVector0(&head, gphi_dv);
}

// The start point by indxStartValuesForMin: 1 the model parameters from gphi_dv (and, with
// a model, the free parameters of its transition matrices after them), 0 every element from
// the file; then the copy into x0_dv.
void fill_start_point(TSminpack *minpack_ps, const char *filename_sp, const TSdvector *gphi_dv,
                      int indxStartValuesForMin, const char *routine, TStateModel *model_for_q) {
  TSdvector *x_dv = minpack_ps->x_dv;
  // The transition-matrix parameters go directly after the model parameters, at offset gphi_dv->n.
  // The callers have checked that x_dv has room for them. With a null model the elements after the
  // model parameters stay as they were.
  if (indxStartValuesForMin == 1) {
    copy_model_parameters(x_dv, gphi_dv);
    if (model_for_q) ConvertQToFreeParameters(model_for_q, x_dv->v + gphi_dv->n);
    x_dv->flag = V_SET;
  } else if (indxStartValuesForMin == 0) {
    read_start_point(x_dv, filename_sp, routine);
  } else {
    // Reached by any value other than 0 and 1. The text is built at run time so that it names the
    // initialiser that was called.
    const std::string message = std::string("optpackage/") + routine +
                                "(): the case indxStartValuesForMin = 2 has not been programmed yet";
    fn_DisplayError(message.c_str());
  }
  // The minimisers change x_dv in place, so the starting point has to be kept separately, and
  // copied after either way of filling it.
  CopyVector0(minpack_ps->x0_dv, x_dv);
}

// Fetches the state model through the untyped project pointer. The cast cannot be checked at run
// time, so etc_project_ps must hold a TSetc_minproj. After this call the callers may use the
// record and its x_dv without testing them for null.
TStateModel *model_of(TSminpack *minpack_ps, const char *routine) {
  TSetc_minproj *proj = minpack_ps ? static_cast<TSetc_minproj *>(minpack_ps->etc_project_ps) : nullptr;
  if (!proj || !proj->smodel_ps || !minpack_ps->x_dv) {
    std::string message = std::string("optpackage/") + routine +
                          "(): the minimisation record must hold a project record with a state model";
    fn_DisplayError(message.c_str());
  }
  return proj->smodel_ps;
}

}  // namespace

// Each setting is looked up by its own identifier line and has its own fallback, so a file may
// give any subset of them. With start 1e-3, factor 0.1 and an end of 5e-6, the driver makes passes
// at 1e-3, 1e-4 and 1e-5 and stops when the criterion reaches about 1e-6. The caller owns the
// result.
TSargs_blockgbminwel *CreateTSargs_blockgbminwel(FILE *fptr_input1) {
  if (!fptr_input1) fn_DisplayError(".../optpackage/CreateTSargs_blockgbminwel(): the settings file must be open");
  TSargs_blockgbminwel *args = static_cast<TSargs_blockgbminwel *>(c_alloc(1, sizeof(TSargs_blockgbminwel)));
  args->criterion_start = read_double(fptr_input1, "//== criterion_start ==//", 1.0e-3);
  args->criterion_end = read_double(fptr_input1, "//== criterion_end ==//", 1.0e-6);
  args->criterion_increment = read_double(fptr_input1, "//== criterion_increment ==//", 0.1);
  args->max_iterations_increment = read_double(fptr_input1, "//== max_iterations_increment ==//", 1.5);
  args->ini_h_scale = read_double(fptr_input1, "//== ini_h_scale ==//", 5.0e-4);
  args->max_iterations_start = read_int(fptr_input1, "//== max_iterations_start ==//", 50);
  args->max_block_iterations = read_int(fptr_input1, "//== max_block_iterations ==//", 70);
  args->gradstps_gbminwel_dv = read_gradient_steps(fptr_input1);
  return args;
}

// Frees the step vector before the record that points at it. Null is accepted, and the null result
// lets a caller clear its pointer in the same statement.
TSargs_blockgbminwel *DestroyTSargs_blockgbminwel(TSargs_blockgbminwel *args_blockgbminwel_ps) {
  if (!args_blockgbminwel_ps) return nullptr;
  DestroyVector_lf(args_blockgbminwel_ps->gradstps_gbminwel_dv);
  std::free(args_blockgbminwel_ps);
  return nullptr;
}

// Ownership follows the destroy functions: where one is given, the record takes the object over
// and the caller's pointer becomes null; where it is null, the object is borrowed and the caller
// must keep it alive as long as the record. Model and settings are treated independently.
TSetc_minproj *CreateTSetc_minproj(TStateModel **smodel_pps,
                                   TFDestroyTStateModel DestroyTStateModel_func,
                                   TSargs_blockgbminwel **args_blockgbminwel_pps,
                                   TSargs_blockgbminwel *(*DestroyTSargs_blockgbminwel_func)(
                                       TSargs_blockgbminwel *)) {
  TSetc_minproj *proj = static_cast<TSetc_minproj *>(c_alloc(1, sizeof(TSetc_minproj)));
  proj->smodel_ps = smodel_pps ? *smodel_pps : nullptr;
  proj->DestroyTStateModel = DestroyTStateModel_func;
  if (DestroyTStateModel_func && smodel_pps) *smodel_pps = nullptr;
  proj->args_blockgbminwel_ps = args_blockgbminwel_pps ? *args_blockgbminwel_pps : nullptr;
  proj->DestroyTSargs_blockgbminwel = DestroyTSargs_blockgbminwel_func;
  if (DestroyTSargs_blockgbminwel_func && args_blockgbminwel_pps) *args_blockgbminwel_pps = nullptr;
  return proj;
}

// Frees what the record owns, as told by the stored destroy functions. A destroy function is
// called even when its object pointer is null, so it has to accept null.
TSetc_minproj *DestroyTSetc_minproj(TSetc_minproj *etc_minproj_ps) {
  if (!etc_minproj_ps) return nullptr;
  if (etc_minproj_ps->DestroyTStateModel) etc_minproj_ps->DestroyTStateModel(etc_minproj_ps->smodel_ps);
  if (etc_minproj_ps->DestroyTSargs_blockgbminwel)
    etc_minproj_ps->DestroyTSargs_blockgbminwel(etc_minproj_ps->args_blockgbminwel_ps);
  std::free(etc_minproj_ps);
  return nullptr;
}

// Alternates minimisations over the two blocks until they stop improving, then minimises over all
// parameters, and repeats this with a tighter criterion and a larger iteration limit. The start
// point must have been filled first. The result is left in x_dv, since every run works on its
// storage.
void minfinder_blockgbminwel(TSminpack *minpack_ps) {
  TSdvector *x_dv = minpack_ps ? minpack_ps->x_dv : nullptr;
  if (!x_dv || !x_dv->flag)
    fn_DisplayError("optpackage/ minfinder_blockgbminwel(): free parameters x_dv must be initialized");
  TStateModel *model = model_of(minpack_ps, "minfinder_blockgbminwel");
  const TSargs_blockgbminwel *args = static_cast<TSetc_minproj *>(minpack_ps->etc_project_ps)->args_blockgbminwel_ps;
  if (!args || !args->gradstps_gbminwel_dv || args->gradstps_gbminwel_dv->n < kGradientSteps)
    fn_DisplayError("optpackage/minfinder_blockgbminwel(): the settings must hold three gradient steps "
                    "(block 1, block 2, all parameters)");
  // Layout of the point: m model parameters, then q transition-matrix parameters. With n = 10 and
  // q = 3, block 1 is x[0..6] and block 2 is x[7..9]. The gradient is split at the same offset,
  // hence the check on its length.
  const int n = x_dv->n, q = NumberFreeParametersQ(model), m = n - q;
  if (q < 1 || m < 1 || minpack_ps->g_dv->n != n)
    fn_DisplayError("optpackage/minfinder_blockgbminwel(): both blocks must hold at least one free "
                    "parameter and the gradient must have the length of the point");
  // A pass runs while the criterion is not below its end, so it must fall below a positive
  // end: a factor below 1 does (one of 0 or less after the first pass).
  const bool passes = args->criterion_start >= args->criterion_end;
  // A factor of 1 would repeat the same criterion without end. Written as a negation, the test
  // also refuses a NaN factor. When the start is already below the end no pass runs, and these two
  // settings are not checked.
  if (passes && !(args->criterion_end > 0.0 && args->criterion_increment < 1.0))
    fn_DisplayError("optpackage/minfinder_blockgbminwel(): criterion_end must be positive and "
                    "criterion_increment below 1 for the passes to end");
  // The blocks are pointers into x, so a block run changes the whole point directly and nothing is
  // copied back.
  double *x = x_dv->v, *g = minpack_ps->g_dv->v;
  double *block1 = x, *block2 = x + m;
  const double *steps = args->gradstps_gbminwel_dv->v;
  TSdmatrix *H1_dm = CreateMatrix_lf(m, m), *H2_dm = CreateMatrix_lf(q, q), *H_dm = CreateMatrix_lf(n, n);

  // Bound here rather than trusted from the initialiser: a binding left at another vector
  // could point at storage that no longer exists.
  SetupObjectiveFunction(model, x, block2, block1);
  // The objective is the negative of the log posterior, hence the sign. The argument is evaluated
  // before report looks at the stream, so this evaluation takes place even when no debug report is
  // written.
  report("\n=========== Beginning Blockwise and Overall gbminwel Minimizations =======================\n"
         "Log Peak Value: %.16e\n",
         -PosteriorObjectiveFunction(x, n));
  gbminwel_SetPrintFile(minpack_ps->filename_printout);

  // f starts from the value stored in the record and is compared with the result of the first
  // block iteration.
  double crit = args->criterion_start, f = minpack_ps->fret;
  int niters = args->max_iterations_start, o = 1;
  if (passes) {
    do {
      for (int i = 1; i <= args->max_block_iterations; ++i) {
        // Value before both blocks, so the stopping test measures their joint gain.
        const double v = f;
        std::printf("\nMinimizing model parameters at iteration %d\n", i);
        // The second argument is the vector being minimised; the last two tell where the
        // transition-matrix and model parameters lie. The binding is global, so it is renewed
        // before each run. Block 2 stays fixed at its current values here.
        SetupObjectiveFunction(model, block1, block2, block1);
        minimise_block(block1, m, H1_dm, g, &f, args->ini_h_scale, steps[0], crit, niters);
        report("\n=========== Block iteration %d for block 1 at overall iteration %d =======================\n"
               "Log Peak Value: %.16e\n", i, o, -f);
        std::printf("\nMinimizing transitiona matrix Q at iteration %d\n", i);
        // Now block 2 varies, with block 1 at the values just found.
        SetupObjectiveFunction(model, block2, block2, block1);
        minimise_block(block2, q, H2_dm, g + m, &f, args->ini_h_scale, steps[1], crit, niters);
        report("\n=========== Block iteration %d for block 2 at overall iteration %d =======================\n"
               "Log Peak Value: %.16e\n", i, o, -f);
        // Stops when a round over both blocks changes f by no more than the current criterion:
        // from 1234.5000 to 1234.4995 is 0.0005, which ends the loop at 1e-3 but not at 1e-4.
        if (std::fabs(f - v) <= crit) break;
        ++o;
      }
      // The report counter runs over block rounds and overall runs together. If the first pass
      // stops in its third round, the rounds are numbered 1 to 3 and the overall run 4.
      ++o;
      report("\n\n=========== Overall iteration %d ===========//\n", o);
      report("Criterion/Max_Numer_Iterations:  %le  %d\n", crit, niters);
      report("Log peak value before overall minimization:  %.16e\n", -f);
      // The last block run left the binding at block 2, so the full vector must be bound before
      // all n parameters are varied.
      SetupObjectiveFunction(model, x, block2, block1);
      minimise_block(x, n, H_dm, g, &f, args->ini_h_scale, steps[2], crit, niters);
      report("Log peak value after overall minimization:  %.16e\n", -f);
      // Changed after the overall run, so the blocks and the overall run of one pass share the
      // same criterion and limit.
      crit *= args->criterion_increment;
      niters = grown_limit(niters, args->max_iterations_increment);
    } while (crit >= args->criterion_end);
  }
  DestroyMatrix_lf(H_dm);
  DestroyMatrix_lf(H2_dm);
  DestroyMatrix_lf(H1_dm);
}

// Prepares the record for the block-wise driver: checks that the lengths add up, fills the point,
// binds the objective and stores the starting value. With 7 model and 3 transition-matrix
// parameters, gphi_dv needs length 7 and x_dv length 10.
void InitializeForMinproblem(TSminpack *minpack_ps, char *filename_sp, TSdvector *gphi_dv,
                             int indxStartValuesForMin) {
  TStateModel *model = model_of(minpack_ps, "InitializeForMinproblem");
  TSdvector *x_dv = minpack_ps->x_dv;
  const int m = model->routines->pNumberFreeParametersTheta(model), n = x_dv->n;
  if (!gphi_dv || gphi_dv->n != m)
    fn_DisplayError("optpackage/InitializeForMinproblem(): Input vector gphi_dv must be free model parameters only");
  if (NumberFreeParametersQ(model) != n - m)
    fn_DisplayError("optpackage/InitializeForMinproblem(): Minimization vector must have length equal "
                    "to # of free model parameters plus # of free transition matrix parameters");
  fill_start_point(minpack_ps, filename_sp, gphi_dv, indxStartValuesForMin, "InitializeForMinproblem", model);
  // Binding and evaluation come after the fill, because the value is taken at the numbers now in
  // x_dv. It serves as both the current and the starting value.
  SetupObjectiveFunction(model, x_dv->v, x_dv->v + m, x_dv->v);
  minpack_ps->fret = minpack_ps->fret0 = PosteriorObjectiveFunction(x_dv->v, n);
}

// Variant that accepts a point longer than the model parameters without matching the rest to the
// transition matrices. With indicator 1 the elements after the first m are left alone. It neither
// binds the objective nor evaluates it, so fret and fret0 keep their values.
void InitializeForMinproblem_const(TSminpack *minpack_ps, char *filename_sp, TSdvector *gphi_dv,
                                   int indxStartValuesForMin) {
  TStateModel *model = model_of(minpack_ps, "InitializeForMinproblem_const");
  const int m = model->routines->pNumberFreeParametersTheta(model);
  if (!gphi_dv || gphi_dv->n != m)
    fn_DisplayError("optpackage/InitializeForMinproblem_const(): Input vector gphi_dv must be free model parameters only");
  if (m > minpack_ps->x_dv->n)
    fn_DisplayError("optpackage/InitializeForMinproblem_const(): Minimization vector must hold at least the free model parameters");
  fill_start_point(minpack_ps, filename_sp, gphi_dv, indxStartValuesForMin, "InitializeForMinproblem_const", nullptr);
}
