/*
 * Defines the category; by default only warnings and above are logged.
 */
#include "microstage/results/ResultsLog.h"

Q_LOGGING_CATEGORY(lcResults, "microstage.results", QtWarningMsg)
