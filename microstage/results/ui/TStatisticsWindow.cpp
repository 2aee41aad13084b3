/*
 * Builds the Statistics dialog and keeps its charts and figures in step with the chosen selection.
 * The constructor starts opening a TStoreReader. storeOpened then leads to fillChoices, which
 * fills the program, station and operator boxes. programChosen fills the characteristics, and
 * showSelection reads the samples, computes capability and control chart, writes the figures and
 * redraws the four plots. The filling_ flag mutes the change signals fired while boxes are
 * refilled, so the selection is shown once at the end. Each store access goes through
 * reader_->read; after a read error the message is shown and the reader forgets its connection, so
 * the next reload opens it again.
 */
#include "microstage/results/ui/TStatisticsWindow.h"

#include "microstage/results/ResultsExport.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>
#include <numbers>

using namespace Results;

namespace {

// The figures and the charts' scales are for the operator: in the decimal
// separator of the operating system's locale, as the live readouts are, and
// without grouping. (The exports keep a point: their readers expect one.)
QLocale FigureLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString Figure(double value, int decimals) {
    // A NaN prints as an en dash instead of "nan". Otherwise the value is in the locale's
    // separator, e.g. Figure(1.23456, 2) gives "1.23" in an English locale and "1,23" in a German
    // one.
    return std::isnan(value) ? QStringLiteral("–") : FigureLocale().toString(value, 'f', decimals);
}

QCustomPlot* MakePlot(const QString& name, const QString& title, QWidget* parent) {
    auto* plot = new QCustomPlot(parent);
    plot->setObjectName(name);
    plot->setAccessibleName(title);
    plot->setLocale(FigureLocale());
    plot->setMinimumSize(320, 200);
    // The new row 0 goes above the axis rect, which moves to row 1, so the title element sits
    // above the chart.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(plot, title, QFont(QString(), 9, QFont::Bold)));
    return plot;
}

void HorizontalLine(QCustomPlot* plot, double y, const QPen& pen) {
    if (!std::isfinite(y)) // none, or a limit left open
        return;
    // Through (0, y) and (1, y), the straight line is infinite, so it spans whatever x range the
    // axis shows.
    auto* line = new QCPItemStraightLine(plot);
    line->point1->setCoords(0, y);
    line->point2->setCoords(1, y);
    line->setPen(pen);
}

void Clear(QCustomPlot* plot) {
    // The histogram's bars are a plottable but not a graph, so both clears are needed. clearItems
    // drops the limit lines, so redraws do not stack old lines.
    plot->clearGraphs();
    plot->clearPlottables();
    plot->clearItems();
}

const QPen LimitPen(QColor(200, 0, 0), 1.5, Qt::DashLine);
const QPen CentrePen(QColor(0, 120, 0), 1, Qt::DashDotLine);

// A series of points joined by lines, and the marked ones drawn over them.
void Series(QCustomPlot* plot, const QList<double>& values, const QList<bool>& marked) {
    // x positions start at 1 for the first value, to match the Part and Subgroup axes; Fit ranges
    // x from 0 to count + 1.
    QVector<double> x, y, mx, my;
    for (int i = 0; i < values.size(); ++i) {
        x.append(i + 1);
        y.append(values[i]);
        // marked may be shorter than values; the values past its end count as unmarked.
        if (i < marked.size() && marked[i]) {
            mx.append(i + 1);
            my.append(values[i]);
        }
    }
    QCPGraph* graph = plot->addGraph();
    graph->setData(x, y, true);
    graph->setPen(QPen(QColor(20, 60, 160)));
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    // Added after the line graph, so the red circles are drawn over the points; it is added even
    // when nothing is marked.
    QCPGraph* marks = plot->addGraph();
    marks->setName(QStringLiteral("violations"));
    marks->setData(mx, my, true);
    marks->setLineStyle(QCPGraph::lsNone);
    marks->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::red, 2), Qt::NoBrush, 11));
}

// ys is taken by value because the open limits and NaNs are dropped from it before ranging.
void Fit(QCustomPlot* plot, double count, QList<double> ys) {
    ys.removeIf([](double v) { return !std::isfinite(v); });
    // At least 0..2, e.g. an empty series gives 0..2 and ten points give 0..11.
    plot->xAxis->setRange(0, std::max(2.0, count + 1));
    if (ys.isEmpty()) {
        plot->yAxis->setRange(0, 1);
        return;
    }
    const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
    // Ten percent of the spread on each side, e.g. values 1..3 give 0.8..3.2. The 1e-9 floor keeps
    // the range from collapsing when all values are equal.
    const double margin = std::max((*high - *low) * 0.1, 1e-9);
    plot->yAxis->setRange(*low - margin, *high + margin);
}

} // namespace

TStatisticsWindow::TStatisticsWindow(const TConnectionSettings& store, platform::IPrompts& prompts,
                                     QString exportFolder, QWidget* parent)
    : QDialog(parent)
    , settings_(store)
    , prompts_(prompts)
    , exportFolder_(std::move(exportFolder)) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    reader_ = new TStoreReader(store, this);
    // Connected before reload starts the open, so the reader's opened signal reaches storeOpened.
    connect(reader_, &TStoreReader::opened, this, &TStatisticsWindow::storeOpened);
    buildControls();
    // Runs after buildControls because fillChoices and showSelection use the boxes and plots.
    reload();
}

TStatisticsWindow::~TStatisticsWindow() = default;

void TStatisticsWindow::buildControls() {
    auto* choices = new QGridLayout;
    auto combo = [this](const char* name, const QString& accessible) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(accessible);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };
    program_ = combo("cbProgram", QStringLiteral("Program"));
    characteristic_ = combo("cbCharacteristic", QStringLiteral("Characteristic"));
    station_ = combo("cbStation", QStringLiteral("Station"));
    operator_ = combo("cbOperator", QStringLiteral("Operator"));
    dateRange_ = new QCheckBox(QStringLiteral("&From"), this);
    dateRange_->setObjectName(QStringLiteral("cbDateRange"));
    dateRange_->setAccessibleName(QStringLiteral("Only parts finished from"));
    dateRange_->setToolTip(QStringLiteral("Only the parts finished between the two times"));
    from_ = new QDateTimeEdit(this);
    to_ = new QDateTimeEdit(this);
    // Both edits work in UTC and start disabled; only the From check box turns them on.
    for (QDateTimeEdit* edit : {from_, to_}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    from_->setObjectName(QStringLiteral("dtFrom"));
    from_->setAccessibleName(QStringLiteral("From"));
    to_->setObjectName(QStringLiteral("dtTo"));
    to_->setAccessibleName(QStringLiteral("To"));
    subgroupSize_ = new QSpinBox(this);
    subgroupSize_->setObjectName(QStringLiteral("sbSubgroupSize"));
    subgroupSize_->setAccessibleName(QStringLiteral("Subgroup size"));
    // Starts at 5; a change redraws through the valueChanged connection below.
    subgroupSize_->setRange(MinSubgroupSize, MaxSubgroupSize);
    subgroupSize_->setValue(5);
    chartKind_ = combo("cbChartKind", QStringLiteral("Control chart"));
    // The order matters: showSelection maps index 1 to X̄-s and any other index to X̄-R.
    chartKind_->addItem(QStringLiteral("X̄-R"));
    chartKind_->addItem(QStringLiteral("X̄-s"));

    // A caption and its control side by side, the caption's mnemonic leading to the control.
    auto place = [this, choices](const QString& caption, QWidget* control, int row, int column) {
        auto* label = new QLabel(caption, this);
        // The buddy lets the caption's & mnemonic move focus to the control.
        label->setBuddy(control);
        choices->addWidget(label, row, column);
        choices->addWidget(control, row, column + 1);
    };
    place(QStringLiteral("&Program:"), program_, 0, 0);
    place(QStringLiteral("&Characteristic:"), characteristic_, 0, 2);
    place(QStringLiteral("Control c&hart:"), chartKind_, 0, 4);
    place(QStringLiteral("&Station:"), station_, 1, 0);
    place(QStringLiteral("&Operator:"), operator_, 1, 2);
    place(QStringLiteral("Subgroup si&ze:"), subgroupSize_, 1, 4);
    // The check box is its own caption for from_, so it is placed directly and not through place.
    choices->addWidget(dateRange_, 2, 0);
    choices->addWidget(from_, 2, 1);
    place(QStringLiteral("&To:"), to_, 2, 2);
    // The empty column 6 takes the spare width, so the choices stay packed to the left.
    choices->setColumnStretch(6, 1);

    runChart_ = MakePlot(QStringLiteral("plRunChart"), QStringLiteral("Run chart"), this);
    histogram_ = MakePlot(QStringLiteral("plHistogram"), QStringLiteral("Histogram"), this);
    meanChart_ = MakePlot(QStringLiteral("plMeanChart"), QStringLiteral("Subgroup means"), this);
    spreadChart_ =
        MakePlot(QStringLiteral("plSpreadChart"), QStringLiteral("Subgroup spread"), this);
    auto* plots = new QGridLayout;
    plots->addWidget(runChart_, 0, 0);
    plots->addWidget(histogram_, 0, 1);
    plots->addWidget(meanChart_, 1, 0);
    plots->addWidget(spreadChart_, 1, 1);

    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("lbFigures"));
    figures_->setAccessibleName(QStringLiteral("Figures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    figures_->setMinimumWidth(260);
    figures_->setWordWrap(true);
    auto* middle = new QHBoxLayout;
    middle->addLayout(plots, 1);
    middle->addWidget(figures_);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lbMessage"));
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #a00000"));
    message_->hide();

    exportCsv_ = new QPushButton(QStringLiteral("Export CSV…"), this);
    exportCsv_->setObjectName(QStringLiteral("btnExportCsv"));
    exportDfq_ = new QPushButton(QStringLiteral("Export AQDEF…"), this);
    exportDfq_->setObjectName(QStringLiteral("btnExportDfq"));
    exportDfq_->setAccessibleDescription(
        QStringLiteral("Writes the selection as an AQDEF K-field file (.dfq) for SPC software"));
    exportCsv_->setEnabled(false); // until there is something to export
    exportDfq_->setEnabled(false);
    // A row of plain buttons: a button box orders its buttons in the tab
    // chain again whenever it lays them out, which broke the chain below into
    // a loop of its own.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportCsv_);
    buttons->addWidget(exportDfq_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    connect(exportCsv_, &QPushButton::clicked, this, [this] { exportClicked(ExportFormat::Csv); });
    connect(exportDfq_, &QPushButton::clicked, this, [this] { exportClicked(ExportFormat::Dfq); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(middle, 1);
    layout->addWidget(message_);
    layout->addLayout(buttons);

    // By keyboard: what is selected first, then how it is charted, then the
    // exports and Close.
    QWidget* chain[] = {program_, characteristic_, station_,      operator_,  dateRange_, from_,
                        to_,      chartKind_,      subgroupSize_, exportCsv_, exportDfq_, close};
    // Pairwise calls put each widget right after the one before it in the chain.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // Only a new program refills the characteristics; the other choices just redraw the selection.
    connect(program_, &QComboBox::currentIndexChanged, this, &TStatisticsWindow::programChosen);
    for (QComboBox* box : {characteristic_, station_, operator_, chartKind_})
        connect(box, &QComboBox::currentIndexChanged, this, &TStatisticsWindow::showSelection);
    connect(subgroupSize_, &QSpinBox::valueChanged, this, &TStatisticsWindow::showSelection);
    // Enabling or disabling the edits changes whether the date filter applies, so the selection is
    // shown again.
    connect(dateRange_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
        showSelection();
    });
    connect(from_, &QDateTimeEdit::dateTimeChanged, this, &TStatisticsWindow::showSelection);
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, &TStatisticsWindow::showSelection);
    resize(1100, 720);
}

void TStatisticsWindow::showMessage(const QString& message) {
    message_->setText(message);
    // An empty message hides the label, which is how showMessage({}) clears it.
    message_->setVisible(!message.isEmpty());
}

bool TStatisticsWindow::reload() {
    // When already open, the choices are refilled at once and that result is returned.
    if (reader_->isOpen())
        return fillChoices();
    // While an open is in progress, a second reload neither starts another nor replaces the
    // message.
    if (!reader_->isOpening()) {
        showMessage(QStringLiteral("Connecting to %1…").arg(settings_.describe()));
        reader_->open();
    }
    return false;
}

void TStatisticsWindow::storeOpened(bool ok, const QString& error) {
    if (!ok) {
        showMessage(error);
        return;
    }
    fillChoices();
}

bool TStatisticsWindow::fillChoices() {
    // One read fetches all three lists and the store's error, taken after them so it covers those
    // calls.
    const auto [programs, stations, operators, error] = reader_->read([](TResultsStore& store) {
        const QStringList programs = store.programs();
        const QStringList stations = store.stations();
        const QStringList operators = store.operators();
        return std::tuple{programs, stations, operators, store.error()};
    });
    if (!error.isEmpty()) {
        showMessage(error);
        reader_->forget(); // opened again at the next reload
        return false;
    }
    showMessage({});
    // Clearing and refilling the boxes fires currentIndexChanged; filling_ keeps programChosen and
    // showSelection from running on each of those.
    filling_ = true;
    // The previous program is found again by its data, the stored name, which is empty for
    // inspections by hand. If it is gone, findData gives -1 and max picks index 0.
    const QVariant program = program_->currentData();
    program_->clear();
    // Parts finished after an inspection by hand have no program.
    for (const QString& name : programs)
        program_->addItem(name.isEmpty() ? QStringLiteral("Inspections by hand") : name, name);
    program_->setCurrentIndex(std::max(0, program_->findData(program)));
    // Item 0 of these boxes has an empty string as its data. The previous choice is matched by
    // text, falling back to item 0.
    auto fill = [](QComboBox* box, const QString& all, const QStringList& items) {
        const QString current = box->currentText();
        box->clear();
        box->addItem(all, QString());
        for (const QString& item : items)
            box->addItem(item, item);
        box->setCurrentIndex(std::max(0, box->findText(current)));
    };
    fill(station_, QStringLiteral("All stations"), stations);
    fill(operator_, QStringLiteral("All operators"), operators);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The default range is the last 30 days up to an hour ahead. It is reset only while the range
    // is off, so a chosen range survives a reload.
    if (!dateRange_->isChecked()) {
        from_->setDateTime(now.addDays(-30));
        to_->setDateTime(now.addSecs(3600));
    }
    filling_ = false;
    // Called after filling_ is cleared so that it runs, refilling the characteristics and showing
    // the selection once.
    programChosen();
    // Set last, after programChosen, so nothing shown on the way replaces it.
    if (program_->count() == 0)
        showMessage(
            QStringLiteral("No finished parts are stored yet in %1.").arg(settings_.describe()));
    return true;
}

void TStatisticsWindow::programChosen() {
    // fillChoices calls this itself once it is done, so the calls made while it fills are skipped.
    if (filling_ || !reader_->isOpen())
        return;
    filling_ = true;
    const QString current = characteristic_->currentText();
    characteristic_->clear();
    // With an empty program box the index is -1 and the characteristic box stays empty.
    if (const QString program = program_->currentData().toString(); program_->currentIndex() >= 0)
        characteristic_->addItems(reader_->read(
            [&program](TResultsStore& store) { return store.characteristicNames(program); }));
    // A characteristic of the same name stays chosen across programs; otherwise the first is
    // taken.
    characteristic_->setCurrentIndex(std::max(0, characteristic_->findText(current)));
    filling_ = false;
    showSelection();
}

void TStatisticsWindow::showSelection() {
    if (filling_)
        return;
    // Cleared first, so a skipped or failed read leaves no samples. The figures and plots then
    // show nothing rather than the previous selection.
    samples_.clear();
    TSelection selection;
    selection.program = program_->currentData().toString();
    selection.characteristic = characteristic_->currentText();
    selection.station = station_->currentData().toString();
    selection.operatorLogin = operator_->currentData().toString();
    if (dateRange_->isChecked()) {
        selection.fromUtc = from_->dateTime();
        selection.toUtc = to_->dateTime();
    }
    if (reader_->isOpen() && program_->currentIndex() >= 0 && !selection.characteristic.isEmpty()) {
        const QString error = reader_->read([&](TResultsStore& store) {
            // An empty string means success; otherwise the store's own error text is passed out.
            return store.samples(selection, samples_) ? QString() : store.error();
        });
        if (!error.isEmpty()) {
            showMessage(error);
            reader_->forget();
        }
    }
    // Computed even for no samples, so the figures and charts reset along with them.
    capability_ = Capability(samples_);
    QList<double> values;
    for (const TSample& s : std::as_const(samples_))
        values.append(s.result.value);
    chart_ = ControlChart(values, subgroupSize_->value(),
                          chartKind_->currentIndex() == 1 ? ChartKind::XbarS : ChartKind::XbarR);

    const TCapability& c = capability_;
    QStringList lines{
        QStringLiteral("n = %1").arg(c.n),
        QStringLiteral("Mean = %1").arg(Figure(c.mean, 5)),
        QStringLiteral("s = %1").arg(Figure(c.s, 5)),
        QStringLiteral("Cp = %1 (95 %: %2 … %3)")
            .arg(Figure(c.cp, 2), Figure(c.cpInterval.low, 2), Figure(c.cpInterval.high, 2)),
        QStringLiteral("Cpk = %1 (95 %: %2 … %3)")
            .arg(Figure(c.cpk, 2), Figure(c.cpkInterval.low, 2), Figure(c.cpkInterval.high, 2)),
        QStringLiteral("Out of tolerance: %1").arg(c.outOfTolerance),
        QStringLiteral("Undecided: %1").arg(c.undecided)};
    // A NaN upper mean limit is taken as no control chart. If there are values, the figures then
    // say why instead of giving limits.
    if (!std::isnan(chart_.meanLimits.upper)) {
        lines.append(QString());
        lines.append(QStringLiteral("%1, subgroups of %2: %3")
                         .arg(chartKind_->currentText())
                         .arg(chart_.subgroupSize)
                         .arg(chart_.means.size()));
        lines.append(QStringLiteral("X̄: %1 … %2, centre %3")
                         .arg(Figure(chart_.meanLimits.lower, 5),
                              Figure(chart_.meanLimits.upper, 5),
                              Figure(chart_.meanLimits.centre, 5)));
        // One line per rule broken in each subgroup, with subgroups numbered from 1 as on the
        // chart's x axis.
        for (int g = 0; g < chart_.meanViolations.size(); ++g)
            for (int rule : chart_.meanViolations[g])
                lines.append(QStringLiteral("Subgroup %1: rule %2, %3")
                                 .arg(g + 1)
                                 .arg(rule)
                                 .arg(RunRuleText(rule).toLower()));
    } else if (c.n > 0) {
        lines.append(QString());
        lines.append(QStringLiteral("Too few values for control limits: at least two subgroups "
                                    "of %1 are needed.")
                         .arg(subgroupSize_->value()));
    }
    figures_->setText(lines.join(QLatin1Char('\n')));
    // The buttons follow the shown samples, although exportTo reads every characteristic of the
    // selection again.
    exportCsv_->setEnabled(!samples_.isEmpty());
    exportDfq_->setEnabled(!samples_.isEmpty());
    plotRunChart();
    plotHistogram();
    plotControlChart();
}

void TStatisticsWindow::plotRunChart() {
    Clear(runChart_);
    QList<double> values;
    for (const TSample& s : std::as_const(samples_))
        values.append(s.result.value);
    QList<bool> outside;
    // A NaN or infinite limit never compares as crossed, so an open side marks nothing.
    for (double v : values)
        outside.append(v < capability_.lowerLimit || v > capability_.upperLimit);
    Series(runChart_, values, outside);
    HorizontalLine(runChart_, capability_.lowerLimit, LimitPen);
    HorizontalLine(runChart_, capability_.upperLimit, LimitPen);
    if (!samples_.isEmpty())
        HorizontalLine(runChart_, samples_.constLast().result.nominal, CentrePen);
    runChart_->xAxis->setLabel(QStringLiteral("Part"));
    // The limits are passed in so the tolerance lines fall inside the y range; Fit drops any that
    // are open.
    Fit(runChart_, values.size(),
        values + QList<double>{capability_.lowerLimit, capability_.upperLimit});
    runChart_->replot();
}

void TStatisticsWindow::plotHistogram() {
    Clear(histogram_);
    const TCapability& c = capability_;
    // With no values the cleared plot is redrawn empty.
    if (c.n == 0) {
        histogram_->replot();
        return;
    }
    // The x range starts at the mean and widens to every value and each finite limit, so bars and
    // limit lines all fit.
    double low = c.mean, high = c.mean;
    for (const TSample& s : std::as_const(samples_)) {
        low = std::min(low, s.result.value);
        high = std::max(high, s.result.value);
    }
    for (double limit : {c.lowerLimit, c.upperLimit})
        if (std::isfinite(limit)) {
            low = std::min(low, limit);
            high = std::max(high, limit);
        }
    // When all values are equal the range gets a width of 1e-3. The negated test also catches NaN
    // bounds.
    if (!(high > low))
        high = low + 1e-3;
    // The bin count is the square root of n, rounded up and held to 5..30; e.g. n = 10 gives 4,
    // raised to 5, n = 100 gives 10, and n = 2000 gives 45, cut to 30.
    const int bins = std::clamp(int(std::ceil(std::sqrt(double(c.n)))), 5, 30);
    const double width = (high - low) / bins;
    QVector<double> centres(bins), counts(bins, 0);
    for (int b = 0; b < bins; ++b)
        centres[b] = low + (b + 0.5) * width;
    for (const TSample& s : std::as_const(samples_))
        counts[std::clamp(int((s.result.value - low) / width), 0, bins - 1)] += 1;
    auto* bars = new QCPBars(histogram_->xAxis, histogram_->yAxis);
    bars->setName(QStringLiteral("counts"));
    bars->setWidth(width * 0.95);
    bars->setData(centres, counts, true);
    bars->setBrush(QColor(120, 150, 210));
    double top = *std::max_element(counts.begin(), counts.end());
    // Skipped when s is zero, since the density divides by s.
    if (c.s > 0) {
        // The normal curve of the same mean and s, scaled to the counts.
        QVector<double> x, y;
        for (int i = 0; i <= 200; ++i) {
            const double v = low + (high - low) * i / 200.0;
            const double z = (v - c.mean) / c.s;
            x.append(v);
            // The normal density times n·width is the expected count per bin, so the curve is on
            // the same scale as the bars.
            y.append(c.n * width * std::exp(-0.5 * z * z) /
                     (c.s * std::sqrt(2 * std::numbers::pi)));
        }
        QCPGraph* curve = histogram_->addGraph();
        curve->setName(QStringLiteral("normal curve"));
        curve->setData(x, y, true);
        curve->setPen(QPen(QColor(0, 0, 0), 1.5));
        top = std::max(top, *std::max_element(y.begin(), y.end()));
    }
    for (double limit : {c.lowerLimit, c.upperLimit}) {
        if (!std::isfinite(limit))
            continue;
        auto* line = new QCPItemStraightLine(histogram_);
        // Two points at the same x make a vertical line through the limit.
        line->point1->setCoords(limit, 0);
        line->point2->setCoords(limit, 1);
        line->setPen(LimitPen);
    }
    // One bin width of margin on each side keeps the outer bars and limit lines off the edges.
    histogram_->xAxis->setRange(low - width, high + width);
    // Ten percent headroom above the taller of the highest bar and the curve's peak.
    histogram_->yAxis->setRange(0, top * 1.1);
    histogram_->replot();
}

void TStatisticsWindow::plotControlChart() {
    Clear(meanChart_);
    Clear(spreadChart_);
    QList<bool> marked;
    // A subgroup mean is marked when any run rule was broken in that subgroup.
    for (const QList<int>& rules : std::as_const(chart_.meanViolations))
        marked.append(!rules.isEmpty());
    Series(meanChart_, chart_.means, marked);
    Series(spreadChart_, chart_.spreads, chart_.spreadOutside);
    // NaN limits or centres are skipped by HorizontalLine, so a chart without limits shows only
    // its points.
    for (auto [plot, limits] :
         {std::pair{meanChart_, chart_.meanLimits}, std::pair{spreadChart_, chart_.spreadLimits}}) {
        HorizontalLine(plot, limits.lower, LimitPen);
        HorizontalLine(plot, limits.upper, LimitPen);
        HorizontalLine(plot, limits.centre, CentrePen);
        plot->xAxis->setLabel(QStringLiteral("Subgroup"));
    }
    const bool ranges = chart_.kind == ChartKind::XbarR;
    spreadChart_->yAxis->setLabel(ranges ? QStringLiteral("Range") : QStringLiteral("s"));
    Fit(meanChart_, chart_.means.size(),
        chart_.means + QList<double>{chart_.meanLimits.lower, chart_.meanLimits.upper});
    Fit(spreadChart_, chart_.spreads.size(),
        chart_.spreads + QList<double>{chart_.spreadLimits.lower, chart_.spreadLimits.upper});
    meanChart_->replot();
    spreadChart_->replot();
}

bool TStatisticsWindow::exportTo(const QString& path, ExportFormat format, QString& error) const {
    // The export carries every characteristic of the selected parts.
    TSelection selection;
    // No characteristic is set, so the export takes every characteristic of the matching parts.
    selection.program = program_->currentData().toString();
    selection.station = station_->currentData().toString();
    selection.operatorLogin = operator_->currentData().toString();
    if (dateRange_->isChecked()) {
        selection.fromUtc = from_->dateTime();
        selection.toUtc = to_->dateTime();
    }
    if (!reader_->isOpen()) {
        // The shown message, e.g. the connection error, is given as the reason.
        error = QStringLiteral("The results cannot be read: %1").arg(message_->text());
        return false;
    }
    QList<TSample> all;
    QString version;
    error = reader_->read([&](TResultsStore& store) {
        if (!store.samples(selection, all))
            return store.error();
        TPartRecord part;
        // The program version comes from the part of the last sample. It stays empty when there
        // are no samples or the part cannot be loaded.
        if (!all.isEmpty() && store.loadPart(all.constLast().partKey, part))
            version = part.programVersion;
        return QString();
    });
    if (!error.isEmpty())
        return false;
    const QString text =
        format == ExportFormat::Csv ? CsvText(all) : DfqText(program_->currentText(), version, all);
    return WriteExportFile(path, text, error);
}

void TStatisticsWindow::exportClicked(ExportFormat format) {
    const bool csv = format == ExportFormat::Csv;
    const std::optional<QString> path = prompts_.chooseSaveFile(
        csv ? QStringLiteral("Export CSV") : QStringLiteral("Export AQDEF"), exportFolder_,
        csv ? QStringLiteral("CSV files (*.csv)|*.csv")
            : QStringLiteral("AQDEF files (*.dfq)|*.dfq"));
    // No path or an empty one is taken as a cancelled dialog, and nothing is written.
    if (!path || path->isEmpty())
        return;
    QString error;
    // A failed export is reported through the prompts, not in the window's message line.
    if (!exportTo(*path, format, error))
        prompts_.showError(error);
}
