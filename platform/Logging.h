#pragma once
// One logging category per area, so that a service engineer can switch on what
// one area does without the rest:
//   QT_LOGGING_RULES="microstage.link.info=true" microstage
// Warnings are on by default; info and debug only when switched on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)    // microstage.platform: setup folder, sounds, prompts
Q_DECLARE_LOGGING_CATEGORY(lcPortManager) // microstage.portmanager: the command/reply engine
Q_DECLARE_LOGGING_CATEGORY(lcStage)       // microstage.stage: protocol, setup file, calibration
Q_DECLARE_LOGGING_CATEGORY(lcLink)        // microstage.link: the link's state
Q_DECLARE_LOGGING_CATEGORY(lcMeasure)     // microstage.measure: recording, picks, deletions
Q_DECLARE_LOGGING_CATEGORY(lcViews)       // microstage.views: plan and 3D views
Q_DECLARE_LOGGING_CATEGORY(lcFiles)       // microstage.files: table and project files
Q_DECLARE_LOGGING_CATEGORY(lcCalibrate)   // microstage.calibrate: calibration from a reference
Q_DECLARE_LOGGING_CATEGORY(lcFeatures)    // microstage.features: fitted features
Q_DECLARE_LOGGING_CATEGORY(lcReport)      // microstage.report: pictures, reports, exports
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)     // microstage.desktop: identity, logo, look
Q_DECLARE_LOGGING_CATEGORY(lcScan)        // scan: the port locator
