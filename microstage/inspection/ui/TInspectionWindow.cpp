/*
 * Implements the Inspection window: it builds the widgets, passes the operator's edits to the
 * TInspection it holds, and shows what that inspection evaluates. Every change (a button, the rule
 * or active-alignment combo, new sources, the window regaining focus) ends in Refresh. Refresh
 * calls Evaluate on the sources the owner supplies and keeps the outcome in state_. The Show
 * methods then read only state_ and inspection_, so they must run after Evaluate. The live stage
 * position is kept in live_ and written through the active frame only while the window is visible,
 * and SystemChanged is emitted wherever the active alignment may have changed, so the main
 * window's readouts can follow.
 */
#include "microstage/inspection/ui/TInspectionWindow.h"

#include "microstage/files/TextFileCodec.h"
#include "microstage/inspection/InspectionFile.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numbers>

namespace {

// Text colour of the live position label while its reading is old; ShowStale puts it in the Active
// and Inactive palette groups only.
const QColor StaleText(0x80, 0x80, 0x80);

// Sets the object name and hands back the same pointer, so a widget can be created and named in
// one expression.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// With auto-default off, a button that takes focus does not become a default button that Enter
// would press.
QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

// The placeholder also serves as the accessible name, since no label stands beside these edits.
QLineEdit* MakeEdit(const QString& placeholder, const char* name, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

// Every table is read-only, with single whole-row selection and no row numbers. SelectedName
// relies on this: the current row's column 0 holds the item's name.
QTableWidget* MakeTable(const QStringList& headers, const char* name, const QString& title,
                        QWidget* parent) {
    auto* table = Named(new QTableWidget(0, int(headers.size()), parent), name);
    table->setAccessibleName(title);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultSectionSize(76);
    // Wide enough for its title at any font size or scale.
    for (int column = 0; column < int(headers.size()); ++column)
        table->horizontalHeader()->resizeSection(
            column, std::max(76, table->horizontalHeader()->sectionSizeHint(column)));
    return table;
}

// Writes cells left to right and stops at the shorter of the list and the column count. Surplus
// cells are dropped, and columns past the list keep their old items. Each setItem replaces the
// item already in that cell.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size() && column < table->columnCount(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// Fixed four decimals for every coordinate and residual the window shows: 12.34567 gives
// "12.3457".
QString Millimetres(double value) {
    // A value that rounds to zero shows no sign ("-0.0000" reads as a fault).
    const QString text = QString::number(value, 'f', 4);
    return text == QStringLiteral("-0.0000") ? text.mid(1) : text;
}

// An optional number field: nothing when empty; false after a message when
// it holds something else.
bool ReadField(QLineEdit* edit, const QString& what, std::optional<double>& value,
               platform::IPrompts& prompts) {
    const QString text = edit->text().trimmed();
    // Cleared first, so an empty or rejected field leaves no earlier value behind. The callers
    // pass the characteristic's optional tolerances straight in, and an empty field means the
    // tolerance is not given.
    value.reset();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        prompts.showMessage(QStringLiteral("The %1 \"%2\" is not a number. Type it in "
                                           "millimetres or degrees with a decimal point, or leave "
                                           "it empty.")
                                .arg(what, text));
        return false;
    }
    value = v;
    return true;
}

// An empty result means no row is current or its first cell is empty; the delete handlers take
// that as nothing selected.
QString SelectedName(const QTableWidget* table) {
    const int row = table->currentRow();
    const QTableWidgetItem* item = row >= 0 ? table->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

} // namespace

// Each of the three verdicts has its own background. None, and any value the switch does not list,
// falls through to the colour after the switch.
QColor VerdictColour(TVerdict verdict) {
    switch (verdict) {
    case TVerdict::Conforms:
        return QColor(0xC8, 0xF0, 0xC8);
    case TVerdict::DoesNotConform:
        return QColor(0xF4, 0xB8, 0xB8);
    case TVerdict::Undecided:
        return QColor(0xFF, 0xE2, 0x9A);
    case TVerdict::None:
        break;
    }
    return QColor(0xE0, 0xE0, 0xE0);
}

// Qt::Window makes the widget a separate top-level window even though owner parents it. The first
// Refresh runs before any sources are set, so it evaluates an empty TInspectionSources.
TInspectionWindow::TInspectionWindow(platform::IPrompts& prompts, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , prompts_(prompts) {
    setObjectName(QStringLiteral("InspectionWindow"));
    setWindowTitle(QStringLiteral("Inspection"));
    CreateControls();
    Refresh();
}

// The outer layout holds, in order, the top row (index 0), lblRule_ (index 1) and the splitter.
// AddPanel inserts at index 2, so it depends on this order.
void TInspectionWindow::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    // The part's summary and the rule in force stay at the top, always in view.
    auto* top = new QHBoxLayout;
    lblPartSummary_ = Named(new QLabel(this), "lblPartSummary");
    QFont bold = lblPartSummary_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblPartSummary_->setFont(bold);
    lblPartSummary_->setAutoFillBackground(true);
    lblPartSummary_->setMargin(4);
    lblPartSummary_->setAccessibleName(QStringLiteral("Part summary"));
    top->addWidget(lblPartSummary_, 1);
    // The part's results to the results store; whoever owns the store answers.
    btnFinishPart_ = MakeButton(QStringLiteral("Finish part"), "btnFinishPart", this);
    btnFinishPart_->setAccessibleName(QStringLiteral("Finish part"));
    btnFinishPart_->setToolTip(
        QStringLiteral("Store this part's results (asks its serial number)"));
    connect(btnFinishPart_, &QPushButton::clicked, this, &TInspectionWindow::FinishPartRequested);
    top->addWidget(btnFinishPart_);
    top->addWidget(new QLabel(QStringLiteral("Rule"), this));
    cbDecisionRule_ = Named(new QComboBox(this), "cbDecisionRule");
    cbDecisionRule_->setAccessibleName(QStringLiteral("Decision rule"));
    for (const TDecisionRule rule : {TDecisionRule::Iso14253, TDecisionRule::SimpleAcceptance})
        cbDecisionRule_->addItem(DecisionRuleName(rule), int(rule));
    // activated fires only on the operator's choice, so ShowCharacteristics setting the index does
    // not come back here. The rule is stored first, then Refresh judges every characteristic again
    // under it.
    connect(cbDecisionRule_, &QComboBox::activated, this, [this] {
        inspection_.SetRule(TDecisionRule(cbDecisionRule_->currentData().toInt()));
        Refresh();
    });
    top->addWidget(cbDecisionRule_);
    layout->addLayout(top);
    lblRule_ = Named(new QLabel(this), "lblRule");
    lblRule_->setWordWrap(true);
    lblRule_->setAccessibleName(QStringLiteral("Decision rule in force"));
    layout->addWidget(lblRule_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    // Alignments sit above characteristics in a vertical splitter, and the splitter takes all
    // spare height (stretch 1).
    splitter->addWidget(CreateAlignmentControls());
    splitter->addWidget(CreateCharacteristicControls());
    layout->addWidget(splitter, 1);
    resize(980, 760);
}

QWidget* TInspectionWindow::CreateAlignmentControls() {
    auto* group = new QGroupBox(QStringLiteral("Part Alignment"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Active"), group), 0, 0);
    cbActiveAlignment_ = Named(new QComboBox(group), "cbActiveAlignment");
    cbActiveAlignment_->setAccessibleName(QStringLiteral("Active alignment"));
    // Each item's data is an alignment name; the "Stage coordinates" item carries an empty one.
    // Refresh runs before SystemChanged, so listeners that read State or PartPosition already see
    // the new frame.
    connect(cbActiveAlignment_, &QComboBox::activated, this, [this] {
        inspection_.SetActive(cbActiveAlignment_->currentData().toString());
        Refresh();
        Q_EMIT SystemChanged();
    });
    grid->addWidget(cbActiveAlignment_, 0, 1, 1, 2);
    lblFrame_ = Named(new QLabel(group), "lblFrame");
    lblFrame_->setWordWrap(true);
    lblFrame_->setAccessibleName(QStringLiteral("Alignment in force"));
    grid->addWidget(lblFrame_, 0, 3, 1, 5);

    // The grid's columns 0–3 hold the alignment list and its entry fields; columns 4–7 hold the
    // part coordinates, the live position and the readouts choice.
    twAlignments_ = MakeTable({QStringLiteral("Name"), QStringLiteral("Kind"),
                               QStringLiteral("Plane"), QStringLiteral("X direction"),
                               QStringLiteral("Origin"), QStringLiteral("Nominal points")},
                              "twAlignments", QStringLiteral("Alignments"), group);
    grid->addWidget(twAlignments_, 1, 0, 1, 4);

    lblPartPosition_ = Named(new QLabel(group), "lblPartPosition");
    lblPartPosition_->setAccessibleName(QStringLiteral("Live position"));
    grid->addWidget(lblPartPosition_, 2, 4, 1, 3);
    chkMainReadouts_ = Named(
        new QCheckBox(QStringLiteral("Main window in part coordinates"), group), "chkMainReadouts");
    chkMainReadouts_->setToolTip(
        QStringLiteral("The main window's Actual Position shows the active part coordinates; its "
                       "title says which system"));
    // Forwarded straight to SystemChanged without a Refresh: the choice changes no evaluation,
    // only what the main window's readouts show.
    connect(chkMainReadouts_, &QCheckBox::toggled, this, &TInspectionWindow::SystemChanged);
    grid->addWidget(chkMainReadouts_, 3, 6, 1, 2);
    twPartCoordinates_ = MakeTable({QStringLiteral("Point / feature"), QStringLiteral("X"),
                                    QStringLiteral("Y"), QStringLiteral("Z")},
                                   "twPartCoordinates", QStringLiteral("Part coordinates"), group);
    grid->addWidget(twPartCoordinates_, 1, 4, 1, 4);

    edAlignmentName_ = MakeEdit(QStringLiteral("Name, such as A"), "edAlignmentName", group);
    cbAlignmentKind_ = Named(new QComboBox(group), "cbAlignmentKind");
    cbAlignmentKind_->setAccessibleName(QStringLiteral("Alignment kind"));
    // Item data is the kind's number, which btnAddAlignmentClick casts back to TAlignmentKind.
    for (const TAlignmentKind kind :
         {TAlignmentKind::Plane2D, TAlignmentKind::ThreeTwoOne, TAlignmentKind::BestFit})
        cbAlignmentKind_->addItem(AlignmentKindName(kind), int(kind));
    edAlignmentPlane_ =
        MakeEdit(QStringLiteral("Plane: X-Y, X-Z, Y-Z or P1"), "edAlignmentPlane", group);
    // Starts on "X-Y", the same plane a default TAlignment holds.
    edAlignmentPlane_->setText(QStringLiteral("X-Y"));
    edAlignmentLine_ =
        MakeEdit(QStringLiteral("X direction: a line, L1"), "edAlignmentLine", group);
    edAlignmentOrigin_ = MakeEdit(QStringLiteral("Origin: C1, a point number, or L1 L2"),
                                  "edAlignmentOrigin", group);
    edNominalPoints_ =
        MakeEdit(QStringLiteral("Best fit: 1=0 0 0; 2=40 0 0; 3=0 25 0"), "edNominalPoints", group);
    auto* btnAdd = MakeButton(QStringLiteral("Add Alignment"), "btnAddAlignment", group);
    auto* btnDelete = MakeButton(QStringLiteral("Delete Alignment"), "btnDeleteAlignment", group);
    connect(btnAdd, &QPushButton::clicked, this, &TInspectionWindow::btnAddAlignmentClick);
    connect(btnDelete, &QPushButton::clicked, this, &TInspectionWindow::btnDeleteAlignmentClick);
    grid->addWidget(edAlignmentName_, 2, 0);
    grid->addWidget(cbAlignmentKind_, 2, 1);
    grid->addWidget(edAlignmentPlane_, 2, 2);
    grid->addWidget(edAlignmentLine_, 2, 3);
    grid->addWidget(edAlignmentOrigin_, 3, 0, 1, 2);
    grid->addWidget(edNominalPoints_, 3, 2, 1, 2);
    grid->addWidget(btnAdd, 3, 4);
    grid->addWidget(btnDelete, 3, 5);
    return group;
}

QWidget* TInspectionWindow::CreateCharacteristicControls() {
    auto* group = new QGroupBox(QStringLiteral("Characteristics"), this);
    auto* grid = new QGridLayout(group);
    twCharacteristics_ = MakeTable(CharacteristicHeaders(), "twCharacteristics",
                                   QStringLiteral("Characteristics"), group);
    grid->addWidget(twCharacteristics_, 0, 0, 1, 8);
    edCharName_ = MakeEdit(QStringLiteral("Name, such as 1"), "edCharName", group);
    cbCharKind_ = Named(new QComboBox(group), "cbCharKind");
    cbCharKind_->setAccessibleName(QStringLiteral("Characteristic kind"));
    // Adds every kind numbered 0 through Form, so the kinds are taken as consecutive with Form
    // last. The item data is that number, cast back when a characteristic is added.
    for (int k = 0; k <= int(TCharacteristicKind::Form); ++k)
        cbCharKind_->addItem(CharacteristicKindName(TCharacteristicKind(k)), k);
    edCharSource_ =
        MakeEdit(QStringLiteral("Source: C1, a point, D3 or A2"), "edCharSource", group);
    edCharSecond_ = MakeEdit(QStringLiteral("To: the other feature"), "edCharSecond", group);
    edCharNominal_ = MakeEdit(QStringLiteral("Nominal (true position: X)"), "edCharNominal", group);
    edCharUpper_ =
        MakeEdit(QStringLiteral("Upper tol. (zone Ø, form limit)"), "edCharUpper", group);
    edCharLower_ = MakeEdit(QStringLiteral("Lower tol."), "edCharLower", group);
    edCharNominalY_ = MakeEdit(QStringLiteral("True position: nominal Y"), "edCharNominalY", group);
    edCharMmc_ = MakeEdit(QStringLiteral("MMC size for a bonus"), "edCharMmc", group);
    cbCharMaterial_ = Named(new QComboBox(group), "cbCharMaterial");
    cbCharMaterial_->setAccessibleName(QStringLiteral("Hole or pin"));
    // Index 0 is Hole and index 1 is Pin; btnAddCharacteristicClick maps index 1 to Pin and
    // anything else to Hole, so this order must not change.
    cbCharMaterial_->addItems({QStringLiteral("Hole"), QStringLiteral("Pin")});
    // Two rows of five fields in columns 0–4; the buttons take columns 5 and 6 beside them.
    const std::initializer_list<QWidget*> row1{edCharName_, cbCharKind_, edCharSource_,
                                               edCharSecond_, edCharNominal_};
    const std::initializer_list<QWidget*> row2{edCharUpper_, edCharLower_, edCharNominalY_,
                                               edCharMmc_, cbCharMaterial_};
    int column = 0;
    for (QWidget* w : row1)
        grid->addWidget(w, 1, column++);
    column = 0;
    for (QWidget* w : row2)
        grid->addWidget(w, 2, column++);
    auto* btnAdd = MakeButton(QStringLiteral("Add Characteristic"), "btnAddCharacteristic", group);
    auto* btnDelete =
        MakeButton(QStringLiteral("Delete Characteristic"), "btnDeleteCharacteristic", group);
    auto* btnLoad = MakeButton(QStringLiteral("Load Nominals..."), "btnLoadNominals", group);
    connect(btnAdd, &QPushButton::clicked, this, &TInspectionWindow::btnAddCharacteristicClick);
    connect(btnDelete, &QPushButton::clicked, this,
            &TInspectionWindow::btnDeleteCharacteristicClick);
    connect(btnLoad, &QPushButton::clicked, this, &TInspectionWindow::btnLoadNominalsClick);
    grid->addWidget(btnAdd, 1, 5);
    grid->addWidget(btnDelete, 2, 5);
    grid->addWidget(btnLoad, 1, 6);
    return group;
}

// The function is kept, not its result: Refresh calls it (ShowPartRows calls it once more) each
// time, so evaluations always see the owner's current features.
void TInspectionWindow::SetSources(std::function<TInspectionSources()> sources) {
    sources_ = std::move(sources);
    Refresh();
}

void TInspectionWindow::SetFileDialogs(const QString& folder, const QString& filter) {
    dialogFolder_ = folder;
    dialogFilter_ = filter;
}

// ActivationChange arrives both when the window gains focus and when it loses it; isActiveWindow
// limits the refresh to gaining it.
void TInspectionWindow::changeEvent(QEvent* event) {
    // Features fitted in the other window show when the operator comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Refresh();
    QWidget::changeEvent(event);
}

// Evaluate must come first: every Show method below reads state_. Rewriting a kept live position
// puts it through the frame that may just have changed; ShowLivePosition writes the label only if
// the window is visible.
void TInspectionWindow::Refresh() {
    state_ = inspection_.Evaluate(sources_ ? sources_() : TInspectionSources{});
    ShowAlignments();
    ShowPartRows();
    ShowCharacteristics();
    ShowSummary();
    if (live_)
        ShowLivePosition(live_->x(), live_->y(), live_->z());
    Q_EMIT Refreshed();
}

void TInspectionWindow::SetFinishPartEnabled(bool enabled) {
    btnFinishPart_->setEnabled(enabled);
}

// Index 2 is after the top row and the rule label and before the splitter. setParent gives the
// window ownership of the panel.
void TInspectionWindow::AddPanel(QWidget* panel) {
    // Below the summary and the rule, above the tables: always in view.
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    panel->setParent(this);
    box->insertWidget(2, panel);
}

// The combo and the list are rebuilt from scratch on each refresh. The signal blocker keeps clear,
// addItem and setCurrentIndex from emitting index-change signals meanwhile.
void TInspectionWindow::ShowAlignments() {
    const QSignalBlocker blocker(cbActiveAlignment_);
    cbActiveAlignment_->clear();
    cbActiveAlignment_->addItem(QStringLiteral("Stage coordinates"), QString());
    const auto& alignments = inspection_.Alignments();
    twAlignments_->setRowCount(int(alignments.size()));
    for (int row = 0; row < int(alignments.size()); ++row) {
        const TAlignment& a = alignments[size_t(row)];
        cbActiveAlignment_->addItem(a.name, a.name);
        SetRow(twAlignments_, row,
               {a.name, AlignmentKindName(a.kind), a.plane, a.line, a.origin,
                FormatNominalPoints(a.nominals)});
    }
    twAlignments_->resizeColumnsToContents();
    // findData gives -1 when the active name is not listed, and max turns that into 0, the "Stage
    // coordinates" item.
    cbActiveAlignment_->setCurrentIndex(
        std::max(0, cbActiveAlignment_->findData(inspection_.ActiveName())));
    if (state_.frame) {
        const TPartFrame& f = *state_.frame;
        // Skew is in radians; 0.01 rad is shown as 0.57296°.
        QString text = QStringLiteral("%1: turned %2° from the stage's X; origin on the stage "
                                      "at X %3 Y %4 Z %5")
                           .arg(SystemName())
                           .arg(f.Skew() * 180 / std::numbers::pi, 0, 'f', 5)
                           .arg(Millimetres(f.origin.x()), Millimetres(f.origin.y()),
                                Millimetres(f.origin.z()));
        // A residual is only computed for a best fit, so it is shown only when the active
        // alignment is one.
        if (inspection_.Active() && inspection_.Active()->kind == TAlignmentKind::BestFit)
            text += QStringLiteral(", residual %1 mm").arg(Millimetres(f.residual));
        lblFrame_->setText(text + u'.');
    } else {
        // Without a frame, the evaluation's reason (a missing source, parallel lines and the like)
        // takes the place of the frame's description.
        lblFrame_->setText(state_.frameProblem);
    }
}

void TInspectionWindow::ShowPartRows() {
    // With no frame or no sources, the table is emptied rather than left showing rows of an
    // earlier frame.
    if (!state_.frame || !sources_) {
        twPartCoordinates_->setRowCount(0);
        return;
    }
    // The sources are asked again here, so the rows reflect the features at this moment under the
    // frame just evaluated.
    const auto rows = TInspection::PartRows(*state_.frame, sources_());
    twPartCoordinates_->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const TPartRow& r = rows[size_t(row)];
        SetRow(twPartCoordinates_, row,
               {r.reference, Millimetres(r.position.x()), Millimetres(r.position.y()),
                Millimetres(r.position.z())});
    }
}

// Row i shows characteristic i with state_.results[i], so the last evaluation must hold one result
// per characteristic in the same order. The verdict column is found by its header text.
void TInspectionWindow::ShowCharacteristics() {
    const auto& characteristics = inspection_.Characteristics();
    twCharacteristics_->setRowCount(int(characteristics.size()));
    const int verdictColumn = int(CharacteristicHeaders().indexOf(QStringLiteral("Verdict")));
    for (int row = 0; row < int(characteristics.size()); ++row) {
        const TCharacteristicResult& r = state_.results[size_t(row)];
        SetRow(twCharacteristics_, row, CharacteristicCells(characteristics[size_t(row)], r));
        QTableWidgetItem* verdict = twCharacteristics_->item(row, verdictColumn);
        verdict->setBackground(VerdictColour(r.verdict));
        // Black text on the pale verdict colour, whatever the theme.
        verdict->setForeground(Qt::black);
    }
    twCharacteristics_->resizeColumnsToContents();
    // Puts the combo on the rule held, for instance after a project is loaded, without emitting
    // index-change signals.
    const QSignalBlocker blocker(cbDecisionRule_);
    cbDecisionRule_->setCurrentIndex(cbDecisionRule_->findData(int(inspection_.Rule())));
    lblRule_->setText(DecisionRuleText(inspection_.Rule()));
}

// The label's background comes from the Window role because CreateControls turned on
// autoFillBackground for it.
void TInspectionWindow::ShowSummary() {
    lblPartSummary_->setText(QStringLiteral("Part: ") + state_.summary.Text());
    QPalette palette = lblPartSummary_->palette();
    palette.setColor(QPalette::Window, VerdictColour(state_.summary.Overall()));
    // Dark text on the pale verdict colour whatever the theme; a disabled
    // window keeps its grey.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, Qt::black);
    lblPartSummary_->setPalette(palette);
}

// ToPart is axes transposed times (stage − origin). With the origin at (10, 0, 0) and identity
// axes, stage (12, 3, 0) gives (2, 3, 0).
std::optional<Eigen::Vector3d> TInspectionWindow::PartPosition(double x, double y, double z) const {
    if (!state_.frame)
        return std::nullopt;
    return state_.frame->ToPart({x, y, z});
}

bool TInspectionWindow::MainReadoutsInPart() const {
    return chkMainReadouts_->isChecked();
}

// Falls back to "Stage" whenever the last evaluation gave no frame, even if an alignment is named
// active.
QString TInspectionWindow::SystemName() const {
    return state_.frame ? QStringLiteral("Part ") + inspection_.ActiveName()
                        : QStringLiteral("Stage");
}

// The reading is always kept but written only while visible; showEvent writes the kept one when
// the window appears.
void TInspectionWindow::ShowLivePosition(double x, double y, double z) {
    live_ = Eigen::Vector3d(x, y, z);
    if (isVisible())
        ShowPartPosition();
}

void TInspectionWindow::showEvent(QShowEvent* event) {
    if (live_)
        ShowPartPosition();
    QWidget::showEvent(event);
}

// Without a frame, the stage coordinates are shown unchanged, which matches the "Stage" that
// SystemName then gives. Callers call it only once live_ holds a value.
void TInspectionWindow::ShowPartPosition() {
    const Eigen::Vector3d p = PartPosition(live_->x(), live_->y(), live_->z()).value_or(*live_);
    lblPartPosition_->setText(
        QStringLiteral("%1 position: X %2  Y %3  Z %4")
            .arg(SystemName(), Millimetres(p.x()), Millimetres(p.y()), Millimetres(p.z())));
}

// Not stale: each group takes the window's own text colour for that group. Italics and the
// accessible description mark staleness without relying on colour alone.
void TInspectionWindow::ShowStale(bool stale) {
    // Active and inactive only: a disabled window keeps its own grey.
    QPalette palette = lblPartPosition_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText,
                         stale ? StaleText : this->palette().color(group, QPalette::WindowText));
    lblPartPosition_->setPalette(palette);
    QFont font = lblPartPosition_->font();
    font.setItalic(stale);
    lblPartPosition_->setFont(font);
    lblPartPosition_->setAccessibleDescription(stale ? QStringLiteral("old reading, not live")
                                                     : QString());
}

// Gathers every field whatever the kind. A best fit needs at least three parsed nominals, and its
// plane, line and origin are cleared so it holds only its nominals. SetAlignment checks the rest
// and returns its problem in words.
void TInspectionWindow::btnAddAlignmentClick() {
    TAlignment a;
    a.name = edAlignmentName_->text().trimmed();
    a.kind = TAlignmentKind(cbAlignmentKind_->currentData().toInt());
    a.plane = edAlignmentPlane_->text().trimmed();
    a.line = edAlignmentLine_->text().trimmed();
    a.origin = edAlignmentOrigin_->text().trimmed();
    if (a.kind == TAlignmentKind::BestFit) {
        const auto nominals = ParseNominalPoints(edNominalPoints_->text());
        if (!nominals || nominals->size() < 3) {
            prompts_.showMessage(QStringLiteral(
                "A best fit needs three or more nominal points, each as point number = X Y Z "
                "separated by \";\", such as 1=0 0 0; 2=40 0 0; 3=0 25 0."));
            return;
        }
        a.nominals = *nominals;
        a.plane.clear();
        a.line.clear();
        a.origin.clear();
    }
    QString problem;
    if (!inspection_.SetAlignment(a, &problem)) {
        prompts_.showMessage(problem);
        return;
    }
    // A new alignment is the one the operator wants to read in.
    inspection_.SetActive(a.name);
    Refresh();
    Q_EMIT SystemChanged();
    // An alignment the features cannot define is kept, and says why.
    if (!state_.frame)
        prompts_.showMessage(state_.frameProblem);
}

void TInspectionWindow::btnDeleteAlignmentClick() {
    // The name is read from column 0 of the selected row of the alignment list.
    const QString name = SelectedName(twAlignments_);
    if (name.isEmpty()) {
        prompts_.showMessage(QStringLiteral("Select the alignment to delete in the list."));
        return;
    }
    inspection_.RemoveAlignment(name);
    Refresh();
    Q_EMIT SystemChanged();
}

void TInspectionWindow::btnAddCharacteristicClick() {
    TCharacteristic c;
    c.name = edCharName_->text().trimmed();
    c.kind = TCharacteristicKind(cbCharKind_->currentData().toInt());
    c.source = edCharSource_->text().trimmed();
    c.second = edCharSecond_->text().trimmed();
    std::optional<double> nominal, nominalY;
    // The || chain stops at the first field that is not a number, after its message; later fields
    // are not read. Upper, lower and MMC size go straight into the characteristic's optionals.
    if (!ReadField(edCharNominal_, QStringLiteral("nominal"), nominal, prompts_) ||
        !ReadField(edCharUpper_, QStringLiteral("upper tolerance"), c.upper, prompts_) ||
        !ReadField(edCharLower_, QStringLiteral("lower tolerance"), c.lower, prompts_) ||
        !ReadField(edCharNominalY_, QStringLiteral("nominal Y"), nominalY, prompts_) ||
        !ReadField(edCharMmc_, QStringLiteral("maximum-material size"), c.mmcSize, prompts_))
        return;
    if (c.source.isEmpty()) {
        prompts_.showMessage(QStringLiteral("Give the characteristic's source: a feature such as "
                                            "C1, a point number, or a table row such as D3."));
        return;
    }
    // Only a form characteristic may go without a nominal; it then gets 0.
    if (!nominal && c.kind != TCharacteristicKind::Form) {
        prompts_.showMessage(QStringLiteral("Type the nominal value."));
        return;
    }
    // Both tolerances may be given, or only one of them, but at least one is required.
    if (!c.upper && !c.lower) {
        prompts_.showMessage(QStringLiteral("Type an upper or a lower tolerance, or both: without "
                                            "either there is nothing to judge against."));
        return;
    }
    c.nominal = nominal.value_or(0);
    // An empty nominal Y becomes 0.
    c.nominalY = nominalY.value_or(0);
    c.material = cbCharMaterial_->currentIndex() == 1 ? TMaterial::Pin : TMaterial::Hole;
    QString problem;
    // SetCharacteristic has the last word on the whole characteristic, and its problem is shown as
    // it gives it.
    if (!inspection_.SetCharacteristic(c, &problem)) {
        prompts_.showMessage(problem);
        return;
    }
    Refresh();
}

void TInspectionWindow::btnDeleteCharacteristicClick() {
    const QString name = SelectedName(twCharacteristics_);
    if (name.isEmpty()) {
        prompts_.showMessage(QStringLiteral("Select the characteristic to delete in the table."));
        return;
    }
    inspection_.RemoveCharacteristic(name);
    Refresh();
}

// Says nothing when every line was read. Badly read lines are counted in the message: 1 gives "1
// line that could not be read; it was left out", 3 gives "3 lines …; they were left out". The
// problems follow, joined by spaces.
void TInspectionWindow::ReportRead(int badLines, const QStringList& problems,
                                   const QString& where) {
    if (badLines == 0)
        return;
    prompts_.showMessage(
        QStringLiteral("%1 holds %2 line%3 that could not be read; %4 left out, "
                       "the rest was loaded. %5")
            .arg(where)
            .arg(badLines)
            .arg(badLines == 1 ? QString() : QStringLiteral("s"),
                 badLines == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
                 problems.join(u' ')));
}

// Cancelling the dialog gives nothing and changes nothing. Each parsed characteristic is passed to
// SetCharacteristic in turn, and the window refreshes before the report so the table already shows
// what was loaded. The message names only the file, not its folder.
void TInspectionWindow::btnLoadNominalsClick() {
    const auto chosen = TextFileCodec::ChooseAndReadText(prompts_, QStringLiteral("Load Nominals"),
                                                         dialogFolder_, dialogFilter_);
    if (!chosen)
        return;
    const InspectionFile::TRead read = InspectionFile::ParseNominals(chosen->text);
    for (const TCharacteristic& c : read.inspection.Characteristics())
        inspection_.SetCharacteristic(c);
    Refresh();
    ReportRead(read.badLineCount, read.problems, QFileInfo(chosen->path).fileName());
}

// The inspection's lines for the project file, in the form ParseSection reads back.
QStringList TInspectionWindow::ProjectLines() const {
    return InspectionFile::SectionLines(inspection_);
}

// The held inspection is replaced as a whole by the parsed one. SystemChanged follows because the
// active alignment may differ, and the report counts lines from the project file's [End] line.
void TInspectionWindow::LoadProjectText(QStringView afterEnd) {
    InspectionFile::TRead read = InspectionFile::ParseSection(afterEnd);
    inspection_ = std::move(read.inspection);
    Refresh();
    Q_EMIT SystemChanged();
    ReportRead(read.badLineCount, read.problems,
               QStringLiteral("The inspection section after the project file's [End] line (lines "
                              "counted from there)"));
}
