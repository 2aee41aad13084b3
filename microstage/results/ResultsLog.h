#pragma once
// The results store's logging category: microstage.results.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcResults)
