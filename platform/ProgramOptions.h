#pragma once
// The command line of a window program, in the usual form: --help and
// --version are answered on standard output before the window system is
// reached, so they work without a display; unknown options are refused once
// the application exists (Qt has then taken out its own, such as -platform or
// -style).

#include <QCommandLineParser>
#include <QString>

class QCoreApplication;

namespace platform {

class TProgramOptions {
public:
    // The application name and version must be set before.
    explicit TProgramOptions(const QString& description);

    QCommandLineParser& parser() { return parser_; }
    const QCommandLineParser& parser() const { return parser_; }

    // Before the application object exists: prints the help or the version
    // and ends the process when either was asked for; otherwise returns.
    void answerInfoOptions(int argc, char* argv[]);

    // Once the application exists: ends the process with a message on
    // standard error for an unknown option.
    void process(const QCoreApplication& app);

private:
    QCommandLineParser parser_;
};

} // namespace platform
