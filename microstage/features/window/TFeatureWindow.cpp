/*
 * Builds the "Features" tool window and connects its controls to TFeatureOperations, which does
 * the fitting, constructing, tabulating and table file work, and to TFeatureDrawing, which draws
 * the features in the views. The constructor creates the controls first, because the operations
 * take this window's own grid table as their feature table. Picked points collect in the points
 * edit, and the view of the latest pick decides the plane that Fit gives a circle or arc. The "U
 * (k=2)" column and the uncertainty label come from FeatureExpanded::Of through a cache. Its key
 * holds everything the result depends on.
 */
#include "microstage/features/window/TFeatureWindow.h"

#include "microstage/features/window/TFeatureDrawing.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

namespace {

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Qt::Window makes this a top-level window of its own, even though it has an owner.
TFeatureWindow::TFeatureWindow(const TFeatureTables& tables, TPlotViews* views,
                               platform::IPrompts& prompts, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , prompts_(prompts) {
    setObjectName(QStringLiteral("FeatureWindow"));
    setWindowTitle(QStringLiteral("Features"));
    // Must run first: sgFeatures is created here, and the next lines need its table.
    CreateControls();
    TFeatureTables all = tables;
    // The main window's table pointers are kept, and only the feature table is replaced by this
    // window's grid.
    all.features = &sgFeatures->Table();
    // Made before operations_, which keeps a reference to *drawing_. Members are destroyed in
    // reverse order of declaration, so operations_ also goes first.
    drawing_ = std::make_unique<TFeatureDrawing>(views);
    operations_ = std::make_unique<TFeatureOperations>(all, *drawing_, prompts_);
}

TFeatureWindow::~TFeatureWindow() = default;

void TFeatureWindow::SetUncertaintyInputs(
    std::function<std::optional<FeatureExpanded::TInputs>()> inputs) {
    uncertaintyInputs_ = std::move(inputs);
    // The column callback is installed only once inputs are set, so the column stays empty before
    // then. The lambda captures `this`, so it must not outlive the window.
    operations_->SetExtraCell([this](const TFeature& feature) { return UncertaintyCell(feature); });
}

// Gives nothing when no inputs callback is set, or for a constructed feature. When the feature has
// no points the callback is not called at all.
std::optional<FeatureExpanded::TResult> TFeatureWindow::Uncertainty(const TFeature& feature) {
    if (!uncertaintyInputs_ || !feature.madeFrom.isEmpty())
        return std::nullopt;
    const std::vector<Eigen::Vector3d> points = operations_->PointsOfFeature(feature);
    const auto inputs = points.empty() ? std::nullopt : uncertaintyInputs_();
    if (!inputs)
        return std::nullopt;
    // The key: the feature's row, its points' coordinates and the inputs.
    QByteArray key = FeatureFileCells(feature).join(u',').toUtf8();
    const auto add = [&key](const void* data, size_t size) {
        key.append(static_cast<const char*>(data), qsizetype(size));
    };
    for (const Eigen::Vector3d& p : points)
        add(p.data(), sizeof(double) * 3);
    add(inputs->parameters.data(), sizeof(inputs->parameters));
    add(&inputs->budget, sizeof(inputs->budget));
    add(&inputs->calibrated, sizeof(bool));
    const auto cached = uncertainties_.constFind(key);
    if (cached != uncertainties_.constEnd())
        return *cached;
    // The cache grows with every new key. Once it holds more than four times the list capacity it
    // is emptied all at once, which bounds its size at the cost of recomputing.
    if (uncertainties_.size() > 4 * TFeatureList::Capacity)
        uncertainties_.clear();
    // An empty result is cached too, so a propagation that fails is not repeated for the same key.
    return *uncertainties_.insert(key, FeatureExpanded::Of(feature, points, *inputs));
}

QString TFeatureWindow::UncertaintyCell(const TFeature& feature) {
    return FeatureExpanded::Cell(Uncertainty(feature));
}

void TFeatureWindow::CreateControls() {
    auto* layout = new QVBoxLayout(this);

    auto* gbFit = new QGroupBox(QStringLiteral("Fit"), this);
    auto* fit = new QGridLayout(gbFit);
    fit->addWidget(new QLabel(QStringLiteral("Points"), gbFit), 0, 0);
    edFitPoints = new QLineEdit(gbFit);
    edFitPoints->setObjectName(QStringLiteral("edFitPoints"));
    edFitPoints->setPlaceholderText(
        QStringLiteral("point numbers, such as 1 2 5-8, or pick points while \"Fit\" is down"));
    fit->addWidget(edFitPoints, 0, 1, 1, 4);
    btnClearFitPoints = MakeButton(QStringLiteral("Clear Points"), gbFit);
    fit->addWidget(btnClearFitPoints, 0, 5);
    fit->addWidget(new QLabel(QStringLiteral("Circle, arc in"), gbFit), 1, 0);
    rbCirclePointsPlane = new QRadioButton(QStringLiteral("the plane of its points"), gbFit);
    rbCircleViewPlane = new QRadioButton(QStringLiteral("the plane of the view"), gbFit);
    rbCirclePointsPlane->setChecked(true);
    fit->addWidget(rbCirclePointsPlane, 1, 1, 1, 2);
    fit->addWidget(rbCircleViewPlane, 1, 3, 1, 2);
    fit->addWidget(new QLabel(QStringLiteral("Fit a"), gbFit), 2, 0);
    btnFitLine = MakeButton(QStringLiteral("Line"), gbFit);
    btnFitCircle = MakeButton(QStringLiteral("Circle"), gbFit);
    btnFitPlane = MakeButton(QStringLiteral("Plane"), gbFit);
    btnFitSphere = MakeButton(QStringLiteral("Sphere"), gbFit);
    auto* btnFitArc = MakeButton(QStringLiteral("Arc"), gbFit);
    btnFitArc->setObjectName(QStringLiteral("btnFitArc"));
    btnFitArc->setToolTip(QStringLiteral("A circle on part of its outline, with the angles it "
                                         "starts and ends at"));
    auto* btnFitSlot = MakeButton(QStringLiteral("Slot"), gbFit);
    btnFitSlot->setObjectName(QStringLiteral("btnFitSlot"));
    btnFitSlot->setToolTip(QStringLiteral("Points on both sides and both ends of a slot: its "
                                          "centre, length, width and direction, in the plane of "
                                          "a view"));
    // Row 2 of the grid holds these buttons in columns 1 to 6, in this order.
    const std::array<std::pair<QPushButton*, TFeatureType>, 6> fits = {{
        {btnFitLine, TFeatureType::Line},
        {btnFitCircle, TFeatureType::Circle},
        {btnFitPlane, TFeatureType::Plane},
        {btnFitSphere, TFeatureType::Sphere},
        {btnFitArc, TFeatureType::Arc},
        {btnFitSlot, TFeatureType::Slot},
    }};
    int col = 1;
    for (const auto& [button, type] : fits) {
        fit->addWidget(button, 2, col++);
        // `type = type` copies the value, because C++17 lambdas cannot capture a structured
        // binding directly.
        connect(button, &QPushButton::clicked, this, [this, type = type] { Fit(type); });
    }
    auto* referenceLabel = new QLabel(QStringLiteral("Reference"), gbFit);
    fit->addWidget(referenceLabel, 3, 0);
    cbFitReference = new QComboBox(gbFit);
    cbFitReference->setObjectName(QStringLiteral("cbFitReference"));
    referenceLabel->setBuddy(cbFitReference);
    for (const TFitReference reference : {TFitReference::LeastSquares, TFitReference::MinimumZone,
                                          TFitReference::Inscribed, TFitReference::Circumscribed})
        cbFitReference->addItem(FitReferenceTitle(reference), int(reference));
    cbFitReference->setToolTip(
        QStringLiteral("The feature the form is measured from: minimum zone for lines, planes "
                       "and circles; inscribed and circumscribed for circles"));
    fit->addWidget(cbFitReference, 3, 1, 1, 2);
    connect(btnClearFitPoints, &QPushButton::clicked, this, &TFeatureWindow::ClearFitPoints);
    layout->addWidget(gbFit);

    gbFeatures = new QGroupBox(QStringLiteral("Features (mm)"), this);
    auto* features = new QVBoxLayout(gbFeatures);
    // Twenty column widths for the feature table's columns. The "U (k=2)" header is appended after
    // the table's own headers and is filled by the extra cell callback.
    sgFeatures = new TStringGrid(
        {50, 72, 60, 62, 62, 62, 70, 70, 70, 58, 58, 44, 44, 30, 50, 30, 140, 58, 58, 58},
        gbFeatures);
    sgFeatures->setObjectName(QStringLiteral("sgFeatures"));
    sgFeatures->setAccessibleName(gbFeatures->title());
    sgFeatures->Table().SetHeaders(FeatureTableHeaders() << QStringLiteral("U (k=2)"));
    // One row beyond the list's capacity. Feature rows are numbered from 1, as ShowOutliers maps
    // row r to feature r - 1.
    sgFeatures->Table().SetRowCount(TFeatureList::Capacity + 1);
    sgFeatures->setMinimumSize(820, 200);
    features->addWidget(sgFeatures);
    auto* featureButtons = new QHBoxLayout;
    btnDeleteFeature = MakeButton(QStringLiteral("Delete Feature"), gbFeatures);
    btnSaveFeatures = MakeButton(QStringLiteral("Save Table"), gbFeatures);
    btnLoadFeatures = MakeButton(QStringLiteral("Load Table"), gbFeatures);
    for (QPushButton* button : {btnDeleteFeature, btnSaveFeatures, btnLoadFeatures})
        featureButtons->addWidget(button);
    featureButtons->addStretch();
    auto* outlierLabel = new QLabel(QStringLiteral("Outliers beyond k ="), gbFeatures);
    featureButtons->addWidget(outlierLabel);
    sbOutlierK = new QDoubleSpinBox(gbFeatures);
    sbOutlierK->setObjectName(QStringLiteral("sbOutlierK"));
    // k runs from 1 to 10 σ in half steps and starts at 3.
    sbOutlierK->setRange(1, 10);
    sbOutlierK->setSingleStep(0.5);
    sbOutlierK->setDecimals(1);
    sbOutlierK->setValue(3);
    sbOutlierK->setSuffix(QStringLiteral(" σ"));
    outlierLabel->setBuddy(sbOutlierK);
    featureButtons->addWidget(sbOutlierK);
    btnRefitWithoutOutliers = MakeButton(QStringLiteral("Refit Without Outliers"), gbFeatures);
    btnRefitWithoutOutliers->setObjectName(QStringLiteral("btnRefitWithoutOutliers"));
    featureButtons->addWidget(btnRefitWithoutOutliers);
    features->addLayout(featureButtons);
    lblOutliers = new QLabel(gbFeatures);
    lblOutliers->setObjectName(QStringLiteral("lblOutliers"));
    features->addWidget(lblOutliers);
    lblUncertainty = new QLabel(gbFeatures);
    lblUncertainty->setObjectName(QStringLiteral("lblUncertainty"));
    lblUncertainty->setWordWrap(true);
    features->addWidget(lblUncertainty);
    connect(btnRefitWithoutOutliers, &QPushButton::clicked, this,
            &TFeatureWindow::btnRefitWithoutOutliersClick);
    // The outlier and uncertainty labels and marks are refreshed on a new selection and on every
    // change of k.
    connect(sgFeatures, &TStringGrid::SelectCell, this, &TFeatureWindow::ShowOutliers);
    connect(sbOutlierK, &QDoubleSpinBox::valueChanged, this, &TFeatureWindow::ShowOutliers);
    connect(btnDeleteFeature, &QPushButton::clicked, this, &TFeatureWindow::btnDeleteFeatureClick);
    connect(btnSaveFeatures, &QPushButton::clicked, this, &TFeatureWindow::btnSaveFeaturesClick);
    connect(btnLoadFeatures, &QPushButton::clicked, this, &TFeatureWindow::btnLoadFeaturesClick);
    layout->addWidget(gbFeatures, 1);

    auto* gbBetween = new QGroupBox(QStringLiteral("Between Features"), this);
    auto* between = new QHBoxLayout(gbBetween);
    between->addWidget(new QLabel(QStringLiteral("From"), gbBetween));
    edFrom = new QLineEdit(gbBetween);
    edFrom->setPlaceholderText(QStringLiteral("C1 or a point number"));
    between->addWidget(edFrom);
    between->addWidget(new QLabel(QStringLiteral("To"), gbBetween));
    edTo = new QLineEdit(gbBetween);
    edTo->setPlaceholderText(QStringLiteral("C2 or a point number"));
    between->addWidget(edTo);
    btnFeatureDistance = MakeButton(QStringLiteral("Distance"), gbBetween);
    btnFeatureAngle = MakeButton(QStringLiteral("Angle"), gbBetween);
    chkCentreToCentre = new QCheckBox(QStringLiteral("Centre to centre"), gbBetween);
    chkCentreToCentre->setObjectName(QStringLiteral("chkCentreToCentre"));
    chkCentreToCentre->setToolTip(QStringLiteral(
        "From a circle or sphere to a line or plane: to its middle point instead of square to it"));
    between->addWidget(chkCentreToCentre);
    between->addWidget(btnFeatureDistance);
    between->addWidget(btnFeatureAngle);
    connect(btnFeatureDistance, &QPushButton::clicked, this,
            &TFeatureWindow::btnFeatureDistanceClick);
    connect(btnFeatureAngle, &QPushButton::clicked, this, &TFeatureWindow::btnFeatureAngleClick);
    layout->addWidget(gbBetween);
    // The Construct group is added last, below Between Features.
    CreateConstructControls(layout);
}

void TFeatureWindow::CreateConstructControls(QLayout* layout) {
    auto* gbConstruct = new QGroupBox(QStringLiteral("Construct"), this);
    auto* construct = new QHBoxLayout(gbConstruct);
    cbConstruction = new QComboBox(gbConstruct);
    cbConstruction->setObjectName(QStringLiteral("cbConstruction"));
    cbConstruction->setAccessibleName(QStringLiteral("Construction"));
    const std::array<std::pair<QString, TConstructionKind>, 6> kinds = {{
        {QStringLiteral("Intersection"), TConstructionKind::Intersection},
        {QStringLiteral("Midpoint"), TConstructionKind::Midpoint},
        {QStringLiteral("Line through centres"), TConstructionKind::Line},
        {QStringLiteral("Circle through centres"), TConstructionKind::Circle},
        {QStringLiteral("Projection onto a plane"), TConstructionKind::Projection},
        {QStringLiteral("Slot from end arcs (and sides)"), TConstructionKind::Slot},
    }};
    for (const auto& [caption, kind] : kinds)
        cbConstruction->addItem(caption, int(kind));
    construct->addWidget(cbConstruction);
    auto* fromLabel = new QLabel(QStringLiteral("of"), gbConstruct);
    construct->addWidget(fromLabel);
    edConstructFrom = new QLineEdit(gbConstruct);
    edConstructFrom->setObjectName(QStringLiteral("edConstructFrom"));
    edConstructFrom->setPlaceholderText(QStringLiteral("features, such as L1 L2 or C1 C2 C3"));
    fromLabel->setBuddy(edConstructFrom);
    construct->addWidget(edConstructFrom, 1);
    btnConstruct = MakeButton(QStringLiteral("Construct"), gbConstruct);
    btnConstruct->setObjectName(QStringLiteral("btnConstruct"));
    construct->addWidget(btnConstruct);
    connect(btnConstruct, &QPushButton::clicked, this, &TFeatureWindow::btnConstructClick);
    layout->addWidget(gbConstruct);
}

void TFeatureWindow::btnConstructClick() {
    const int row = operations_->Construct(TConstructionKind(cbConstruction->currentData().toInt()),
                                           edConstructFrom->text());
    // A positive row means the construction was tabulated; the input is then cleared and the new
    // row selected.
    if (row > 0) {
        edConstructFrom->clear();
        sgFeatures->SetRow(row);
    }
}

void TFeatureWindow::btnRefitWithoutOutliersClick() {
    const int row = sgFeatures->Row();
    // A positive result refreshes the labels and marks with the refit feature.
    if (operations_->RefitWithoutOutliers(row, sbOutlierK->value()) > 0)
        ShowOutliers();
}

void TFeatureWindow::ShowOutliers() {
    const int row = sgFeatures->Row();
    // Marked in the views too, for the feature selected.
    drawing_->MarkOutliers(operations_->OutlierPoints(row, sbOutlierK->value()));
    // Rows outside 1 to the number of features clear both labels and return early.
    if (row < 1 || row > int(operations_->List().Features().size())) {
        lblOutliers->clear();
        lblUncertainty->clear();
        return;
    }
    const QString reference = sgFeatures->Table().Cell(FeatureCol::Feature, row);
    // The uncertainty in words, weak geometry included.
    lblUncertainty->setText(FeatureExpanded::Note(
        reference, Uncertainty(operations_->List().Features()[size_t(row - 1)])));
    const QList<int> outliers = operations_->Outliers(row, sbOutlierK->value());
    QStringList numbers;
    for (const int number : outliers)
        numbers.append(QString::number(number));
    // For example, k = 2.5 with outliers 4 and 7 of C3 gives "Outliers of C3 (beyond 2.5 σ):
    // points 4 7"; a whole k such as 3 prints as "3".
    lblOutliers->setText(
        outliers.isEmpty()
            ? QString()
            : QStringLiteral("Outliers of %1 (beyond %2 σ): %3 %4")
                  .arg(reference, QString::number(sbOutlierK->value()),
                       outliers.size() == 1 ? QStringLiteral("point") : QStringLiteral("points"),
                       numbers.join(u' ')));
}

void TFeatureWindow::SetFileDialogs(const QString& folder, const QString& filter) {
    dialogFolder_ = folder;
    dialogFilter_ = filter;
}

void TFeatureWindow::AddFitPoint(int pointNumber, int view) {
    // Only plan views set pickView_. A pick in the 3D view (4) or the coordinate table (0) keeps
    // the earlier view.
    if (view >= 1 && view <= 3)
        pickView_ = view;
    // Text that does not parse counts as no points, so the new number is still appended.
    QList<int> points = ParsePointList(edFitPoints->text()).value_or(QList<int>{});
    if (points.contains(pointNumber))
        return;
    // For example, "1 2" with point 7 picked becomes "1 2 7"; an empty edit becomes "7".
    QString text = edFitPoints->text().trimmed();
    if (!text.isEmpty())
        text += u' ';
    edFitPoints->setText(text + QString::number(pointNumber));
}

void TFeatureWindow::ClearFitPoints() {
    edFitPoints->clear();
    // Resetting the pick view lets the next circle fall back to the front view.
    pickView_ = 0;
}

TCirclePlane TFeatureWindow::CirclePlane() const {
    if (!rbCircleViewPlane->isChecked())
        return TCirclePlane::Points;
    // Uses the latest pick view first, then the front view callback, then 0. Both 0 and 4 fall to
    // the default case and give Points.
    const int view = pickView_ ? pickView_ : (frontView_ ? frontView_() : 0);
    switch (view) {
    case 1:
        return TCirclePlane::XY;
    case 2:
        return TCirclePlane::XZ;
    case 3:
        return TCirclePlane::YZ;
    default:
        return TCirclePlane::Points;
    }
}

int TFeatureWindow::Fit(TFeatureType type) {
    const TCirclePlane plane = CirclePlane();
    // With "plane of the view" chosen, Points means no plan view could be found. Circles and arcs
    // then stop here; other types still go through with that plane.
    if ((type == TFeatureType::Circle || type == TFeatureType::Arc) &&
        rbCircleViewPlane->isChecked() && plane == TCirclePlane::Points) {
        prompts_.showMessage(QStringLiteral("A %1 in the plane of the view needs the X-Y, X-Z "
                                            "or Y-Z view: pick its points there, or bring that "
                                            "view to the front.")
                                 .arg(FeatureTypeName(type).toLower()));
        return -1;
    }
    const int row = operations_->Fit(type, plane, edFitPoints->text(),
                                     TFitReference(cbFitReference->currentData().toInt()));
    // On success the points and pick view are cleared, the new row is selected and scrolled into
    // view, and its outliers are shown. The model index is row - 1 because grid rows start at 1.
    if (row > 0) {
        ClearFitPoints();
        sgFeatures->SetRow(row);
        sgFeatures->scrollTo(sgFeatures->model()->index(row - 1, 0));
        ShowOutliers();
    }
    return row;
}

void TFeatureWindow::btnDeleteFeatureClick() {
    const int row = sgFeatures->Row();
    const TTextTable& table = sgFeatures->Table();
    // A row must be selected and in use, or nothing is deleted.
    if (row < 1 || !table.RowInUse(row)) {
        prompts_.showMessage(QStringLiteral("Select the feature to delete in the feature table."));
        return;
    }
    // Column 0 of the row holds the feature's reference, which the question names.
    if (prompts_.askYesNo(platform::DialogKind::Warning,
                          QStringLiteral("Delete Feature %1 ?").arg(table.Cell(0, row))))
        operations_->DeleteRow(row);
}

void TFeatureWindow::btnSaveFeaturesClick() {
    const auto path =
        prompts_.chooseSaveFile(QStringLiteral("Save Feature Table"), dialogFolder_, dialogFilter_);
    // Cancelling the dialog leaves no path, and nothing is written.
    if (!path)
        return;
    QString error;
    if (!TextFileCodec::WriteLines(*path, operations_->TableFileLines(), error))
        prompts_.showError(error);
}

void TFeatureWindow::btnLoadFeaturesClick() {
    const auto chosen = TextFileCodec::ChooseAndReadText(
        prompts_, QStringLiteral("Load Feature Table"), dialogFolder_, dialogFilter_);
    // Nothing happens when no file was chosen and read. The table gets the file's name without its
    // folder.
    if (chosen)
        operations_->LoadTableFileText(chosen->text, QFileInfo(chosen->path).fileName());
}

void TFeatureWindow::btnFeatureDistanceClick() {
    const int row =
        operations_->TabulateDistance(edFrom->text(), edTo->text(), chkCentreToCentre->isChecked());
    // true tells resultShown_ the row is in the distance table; the angle handler passes false.
    if (row > 0 && resultShown_)
        resultShown_(true, row);
}

void TFeatureWindow::btnFeatureAngleClick() {
    const int row = operations_->TabulateAngle(edFrom->text(), edTo->text());
    if (row > 0 && resultShown_)
        resultShown_(false, row);
}
