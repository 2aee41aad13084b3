#pragma once
// Reads exported files back with tools that are not ours: poppler's pdfinfo and
// pdftotext for PDF files, Python's csv module for spreadsheet files. A missing
// tool fails the test with a message naming the package to install.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

namespace ReadBack {

// The standard output of `program`, or nothing with the reason in `error`.
inline std::optional<QByteArray> Run(const QString& program, const QStringList& arguments,
                                     QString& error) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error = program + QStringLiteral(" is missing: install it with tools/install-deps.sh");
        return std::nullopt;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") +
                QString::fromUtf8(process.readAllStandardError());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

struct PdfInfo {
    int pages = 0;
    QSizeF pageSize; // points
};

inline std::optional<PdfInfo> Info(const QString& pdf, QString& error) {
    const auto out = Run(QStringLiteral("pdfinfo"), {pdf}, error);
    if (!out)
        return std::nullopt;
    const QString text = QString::fromUtf8(*out);
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    if (!pages.hasMatch() || !size.hasMatch()) {
        error = QStringLiteral("pdfinfo gave no page count or size: ") + text;
        return std::nullopt;
    }
    return PdfInfo{pages.captured(1).toInt(),
                   QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble())};
}

// The text of pages first..last (all pages when 0), laid out as on the page.
inline std::optional<QString> Text(const QString& pdf, QString& error, int first = 0,
                                   int last = 0) {
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"),
                          QStringLiteral("UTF-8")};
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                  << QString::number(last > 0 ? last : first);
    arguments << pdf << QStringLiteral("-");
    const auto out = Run(QStringLiteral("pdftotext"), arguments, error);
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out);
}

// Every line of a text with its runs of blanks made single spaces.
inline QStringList NormalisedLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        lines.append(line.simplified());
    return lines;
}

// The records of a CSV file as Python's csv module reads them.
inline std::optional<QList<QStringList>> PythonCsv(const QString& path, QChar separator,
                                                   QString& error) {
    static const QString script =
        QStringLiteral("import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                       "    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))\n"
                       "print(json.dumps(rows))\n");
    const auto out = Run(QStringLiteral("python3"),
                         {QStringLiteral("-c"), script, path, QString(separator)}, error);
    if (!out)
        return std::nullopt;
    QList<QStringList> records;
    for (const QJsonValue& row : QJsonDocument::fromJson(*out).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        records.append(fields);
    }
    return records;
}

} // namespace ReadBack
