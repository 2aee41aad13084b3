#pragma once
// The head of a measurement report: who measured what (typed by the operator,
// asked once per report and kept per project), with which instrument and
// software, and where the calibration in force came from. An inspector signs
// the report on the strength of these lines.

#include <QDateTime>
#include <QString>

struct ReportIdentity {
    QString operatorName; // the login name unless the operator typed another
    QString part;
    QString drawing;
    QString serialNumber;

    bool operator==(const ReportIdentity&) const = default;
};

struct ReportHeader {
    ReportIdentity identity;
    QString port;              // "COM5"
    QString device;            // the device behind the port; empty when it has none
    QString controller;        // the controller's identity; empty when not known
    QString software;          // program name and version
    QString calibration;       // where the parameters in force came from
    QDateTime calibrationDate; // when they were set; invalid when not known
};
