// What is wrong with an observation, a group or a row of statistics, as a
// code that the R layer turns into words (which group, which observation,
// how to fix it). The codes travel to R as integers: keep them stable.
#ifndef SCATTERSHAPE_FAULTS_H
#define SCATTERSHAPE_FAULTS_H

enum Fault {
  fault_none = 0,
  fault_not_finite = 1,         // NA, NaN or an infinite entry
  fault_not_symmetric = 2,      // asymmetric beyond rounding, relative to the entries
  fault_not_positive_definite = 3,  // a negative pivot on the correlation scale
  fault_singular = 4,           // a pivot that is zero to rounding on the correlation scale
  fault_all_identical = 5,      // every observation of the group is the same
  fault_bad_count = 6,          // n is not a whole number >= 1
  fault_log_det_not_finite = 7, // the mean log-determinant (mean log) is not finite
  fault_jensen = 8,             // mean log-determinant above the log-determinant of the mean
  fault_not_positive = 9        // a number <= 0 where the gamma model needs a positive one
};

#endif
