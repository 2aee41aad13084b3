/*
 * Defines the categories the header declares; QtWarningMsg as the third argument makes each print
 * warnings and above by default, while info and debug wait for a logging rule naming the category.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "microstage.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPortManager, "microstage.portmanager", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStage, "microstage.stage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "microstage.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMeasure, "microstage.measure", QtWarningMsg)
Q_LOGGING_CATEGORY(lcViews, "microstage.views", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "microstage.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCalibrate, "microstage.calibrate", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFeatures, "microstage.features", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReport, "microstage.report", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "microstage.desktop", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScan, "scan", QtWarningMsg)
