// The pages of the visual options window and their controls.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "control/FormDisplayEditor.h"
#include "control/FormDisplayEditorSupport.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainTexture.h"

// ---- building the pages ----

void TFormDisplayEditor::BuildDisplayPage() {
    // The page has no parent until addTab at the end hands it to PageControl, which then owns it
    // and all its children. PageControl must therefore exist already. addTab appends, so the tab
    // index comes from the order in which the Build methods run, and that order must match
    // PageType: Display is index 0.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    CheckListDisplay = new QListWidget(page);
    // Two columns: the items run down the first and wrap into the second.
    CheckListDisplay->setFlow(QListView::TopToBottom);
    CheckListDisplay->setWrapping(true);
    CheckListDisplay->setResizeMode(QListView::Adjust);
    CheckListDisplay->setUniformItemSizes(true);
    // Giving the list as parent appends the item, so an item's row equals its index in
    // DisplayLabels. The change handler below receives that row, so reordering the labels changes
    // what each row number means.
    for (const char* label : DisplayLabels) {
        auto* item = new QListWidgetItem(label, CheckListDisplay);
        // These flags replace the defaults. Without the selectable flag a click ticks the box but
        // never highlights the row.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // An item without a check state is drawn with no box at all, so each one needs a state
        // here even though the pages are filled later.
        item->setCheckState(Qt::Unchecked);
    }
    // Cells of 145 x 15 as drawn, or as the widest switch with its box needs in the font here; the list
    // as large as its two columns.
    const QFontMetrics metrics(CheckListDisplay->font());
    int widest = 0;
    for (const char* label : DisplayLabels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const QStyle* style = CheckListDisplay->style();
    // Room for the tick box: the style's indicator width plus three of its focus margins. With an
    // indicator of 13 and a margin of 2 this gives 19 pixels.
    const int box =
        style->pixelMetric(QStyle::PM_IndicatorWidth) + 3 * style->pixelMetric(QStyle::PM_FocusFrameHMargin);
    // The drawn size is the lower limit. If the widest label measures 150 and the box 19, the
    // width is 150 + 19 + 12 = 181 instead of 145; a font 16 pixels high gives a cell height of 18
    // instead of 15.
    const QSize cell(std::max(145, widest + box + 12), std::max(15, metrics.height() + 2));
    CheckListDisplay->setGridSize(cell);
    // Adding one before halving rounds up: 30 labels give 15 rows, and 31 would give 16, so an odd
    // last item still has a row.
    const int rows = (int(DisplayLabels.size()) + 1) / 2;
    // Space beyond the cells: the frame and the spacing on both sides, plus 8 spare pixels. The
    // same sum serves width and height; if it were too small, the wrapping would break into a
    // different number of columns, and with the scroll bars off some items could not be reached.
    const int frame = 2 * CheckListDisplay->frameWidth() + 2 * CheckListDisplay->spacing() + 8;
    CheckListDisplay->setMinimumWidth(2 * cell.width() + frame);
    // As high as a column and no more: the items wrap into the second column after the fifteenth, and
    // the two columns need no scroll bar.
    CheckListDisplay->setFixedHeight(rows * cell.height() + frame);
    CheckListDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected only after the items have been added and unticked, so building the list does not
    // run the handler. itemChanged reports any change to an item, its flags included, and not just
    // a tick by the user; code that sets items later depends on the filling guard.
    connect(CheckListDisplay, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListDisplayClickCheck(CheckListDisplay->row(item)); });
    layout->addWidget(CheckListDisplay);
    // The list has a fixed height, so the stretch takes up the rest of the page and keeps the list
    // at the top.
    layout->addStretch();
    PageControl->addTab(page, "Display");
}

void TFormDisplayEditor::BuildTexturePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Makes one labelled filter box and adds it to the given form. The min flag selects which list
    // of filters it offers, and all six boxes of the page come from here.
    auto combo = [this](QFormLayout* form, const char* label, bool min) {
        auto* box = new QComboBox;
        box->addItems(de::FilterItems(min));
        form->addRow(label, box);
        // Connected after addItems on purpose: the first item added to an empty combo box moves
        // its index from -1 to 0, which would already call FilterChange. The box pointer is
        // captured by value, since the local variable is gone when the signal arrives, and it
        // tells the shared handler which of the six boxes changed.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { FilterChange(box); });
        return box;
    };
    auto* main = new QFormLayout;
    ComboMagFilter = combo(main, "Magnification Filter", false);
    ComboMinFilter = combo(main, "Minification Filter", true);
    layout->addLayout(main);
    auto* trees = new QGroupBox(" Tree Texture Options ", page);
    auto* treeForm = new QFormLayout(trees);
    ComboTreeMagFilter = combo(treeForm, "Magnification Filter", false);
    ComboTreeMinFilter = combo(treeForm, "Minification Filter", true);
    layout->addWidget(trees);
    auto* signs = new QGroupBox(" Sign Texture Options ", page);
    auto* signForm = new QFormLayout(signs);
    ComboSignMagFilter = combo(signForm, "Magnification Filter", false);
    ComboSignMinFilter = combo(signForm, "Minification Filter", true);
    layout->addWidget(signs);
    CheckAntialiasing = new QCheckBox("Antialiasing", page);
    CheckAnisotropic = new QCheckBox("Anisotropic Filtering", page);
    layout->addWidget(CheckAntialiasing);
    layout->addWidget(CheckAnisotropic);
    // toggled also fires when code sets the box, not just when the user clicks it, so filling the
    // page reaches this handler and the filling guard has to stop it.
    connect(CheckAntialiasing, &QCheckBox::toggled, this, [this] { CheckAntialiasingClick(); });
    connect(CheckAnisotropic, &QCheckBox::toggled, this, [this] { CheckAnisotropicClick(); });
    PageControl->addTab(page, "Texture");
}

void TFormDisplayEditor::BuildTerrainPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* distance = new QGroupBox(" View Distance ", page);
    auto* distanceRow = new QHBoxLayout(distance);
    SpinViewDistance = de::Spin(2000, 10000, 100, distance);
    ButtonDefaultViewDistance = new QPushButton("Default", distance);
    distanceRow->addWidget(SpinViewDistance);
    distanceRow->addWidget(ButtonDefaultViewDistance);
    layout->addWidget(distance);
    auto* alpha = new QGroupBox(" Alpha ", page);
    auto* alphaRow = new QHBoxLayout(alpha);
    SpinAlpha = de::Spin(0, 100, 1, alpha);
    // The suffix is only shown; value() still returns the bare number, such as 40 for "40 %".
    SpinAlpha->setSuffix(" %");
    alphaRow->addWidget(SpinAlpha);
    layout->addWidget(alpha);
    auto* rules = new QHBoxLayout;
    TreeRules = new QTreeWidget(page);
    TreeRules->setHeaderHidden(true);
    ImageRule = new QLabel(page);
    // The label has the same size as the pixmap set below, so the layout does not move when a rule
    // has no picture and the label is empty.
    ImageRule->setFixedSize(60, 60);
    rules->addWidget(TreeRules);
    rules->addWidget(ImageRule);
    layout->addLayout(rules);
    auto* buttons = new QHBoxLayout;
    ButtonAddRule = new QPushButton("Add", page);
    ButtonDeleteRule = new QPushButton("Delete", page);
    ButtonChangeRule = new QPushButton("Change", page);
    buttons->addWidget(ButtonAddRule);
    buttons->addWidget(ButtonDeleteRule);
    buttons->addWidget(ButtonChangeRule);
    layout->addLayout(buttons);
    connect(SpinViewDistance, &QSpinBox::valueChanged, this, [this] { ViewDistanceChange(); });
    connect(ButtonDefaultViewDistance, &QPushButton::clicked, this, [this] { ButtonDefaultViewDistanceClick(); });
    connect(SpinAlpha, &QSpinBox::valueChanged, this, [this] { AlphaChange(); });
    connect(ButtonDeleteRule, &QPushButton::clicked, this, [this] { ButtonDeleteRuleClick(); });
    // The signal passes the new and the previous item; the lambda takes just the new one. That is
    // null when the tree loses its current item, for instance when it is cleared.
    connect(TreeRules, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The rule number is kept in the item's user data in column 0. Zero means that no rule is
        // selected, and an item without such data also yields 0.
        selectedRule_ = item ? item->data(0, Qt::UserRole).toInt() : 0;
        // Cleared first, so that a selection without a valid rule or without an icon does not keep
        // showing the previous rule's picture.
        ImageRule->clear();
        // The order of the tests matters: terrain_ stays null until SetTerrainAndSky supplies one,
        // and its rules may be null too. Rule numbers start at 1 and include RuleCount(), and they
        // index the rules directly: with three rules, 1 to 3 pass while 0 and 4 are turned away.
        if (selectedRule_ > 0 && terrain_ && terrain_->textureRules &&
            selectedRule_ <= terrain_->textureRules->RuleCount()) {
            const QIcon icon = de::IconOf(terrain_->textureRules->rules[size_t(selectedRule_)].texture);
            if (!icon.isNull()) ImageRule->setPixmap(icon.pixmap(60, 60));
        }
    });
    PageControl->addTab(page, "Terrain");
}

void TFormDisplayEditor::BuildSkyPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* colours = new QHBoxLayout;
    ButtonSkyColour = new QPushButton("Sky Colour", page);
    ButtonNightSkyColour = new QPushButton("Night Sky Colour", page);
    colours->addWidget(ButtonSkyColour);
    colours->addWidget(ButtonNightSkyColour);
    layout->addLayout(colours);
    auto* stars = new QFormLayout;
    SpinStars = de::Spin(100, 10000, 10, page);
    stars->addRow("Number Of Stars", SpinStars);
    layout->addLayout(stars);
    LabelSkyTexture = new QLabel("Sky Texture", page);
    ListSkyTexture = new QListWidget(page);
    // Icon mode shows the textures as thumbnails that wrap into rows instead of one text line per
    // entry.
    ListSkyTexture->setViewMode(QListView::IconMode);
    ListSkyTexture->setIconSize(QSize(60, 60));
    ListSkyTexture->setFlow(QListView::LeftToRight);
    layout->addWidget(LabelSkyTexture);
    layout->addWidget(ListSkyTexture);
    auto* row = new QHBoxLayout;
    CheckSmoothSky = new QCheckBox("Smooth Sky", page);
    CheckCompressTexture = new QCheckBox("Compress Texture", page);
    ButtonSkyDownload = new QPushButton("Download", page);
    row->addWidget(CheckSmoothSky);
    row->addWidget(CheckCompressTexture);
    row->addWidget(ButtonSkyDownload);
    layout->addLayout(row);
    connect(ButtonSkyColour, &QPushButton::clicked, this, [this] { ButtonSkyColourClick(); });
    connect(ButtonNightSkyColour, &QPushButton::clicked, this, [this] { ButtonNightSkyColourClick(); });
    connect(SpinStars, &QSpinBox::valueChanged, this, [this] { StarsChange(); });
    // itemClicked comes from the user's mouse, not from code that sets the current row, so marking
    // the texture in use while filling the list does not choose it again.
    connect(ListSkyTexture, &QListWidget::itemClicked, this, [this] { ListSkyTextureClick(); });
    connect(CheckSmoothSky, &QCheckBox::toggled, this, [this] { CheckSmoothSkyClick(); });
    connect(CheckCompressTexture, &QCheckBox::toggled, this, [this] { CheckCompressTextureClick(); });
    PageControl->addTab(page, "Sky");
}

void TFormDisplayEditor::BuildCloudsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Makes the five number boxes of one cloud layer, stores them in the member arrays at index i
    // and adds them to the given layout. Index 0 is the lower layer and 1 the upper; only the
    // height limit differs between them, 20000 against 2000.
    auto layer = [this](int i, QWidget* parent, QVBoxLayout* into) {
        auto* form = new QFormLayout;
        SpinCloudHeight[size_t(i)] = de::Spin(0, i == 0 ? 20000 : 2000, 10, parent);
        SpinCloudPlusMinus[size_t(i)] = de::Spin(0, 50, 1, parent);
        SpinCloudDensity[size_t(i)] = de::Spin(2, 20, 1, parent);
        SpinCloudSize[size_t(i)] = de::Spin(100, 6000, 100, parent);
        SpinCloudRandomness[size_t(i)] = de::Spin(0, 2000, 10, parent);
        form->addRow("Height", SpinCloudHeight[size_t(i)]);
        form->addRow("+ or -", SpinCloudPlusMinus[size_t(i)]);
        form->addRow("Density", SpinCloudDensity[size_t(i)]);
        form->addRow("Size", SpinCloudSize[size_t(i)]);
        form->addRow("Randomness", SpinCloudRandomness[size_t(i)]);
        into->addLayout(form);
        // All five boxes share CloudChange, which gets the layer and the box that changed.
        // Handlers count layers from 1 while the arrays count from 0, hence i + 1: a box at index
        // 1 reports layer 2. The layer number and pointer are captured by value because they are
        // locals.
        for (QSpinBox* spin : {SpinCloudHeight[size_t(i)], SpinCloudPlusMinus[size_t(i)],
                               SpinCloudDensity[size_t(i)], SpinCloudSize[size_t(i)],
                               SpinCloudRandomness[size_t(i)]})
            connect(spin, &QSpinBox::valueChanged, this, [this, i, spin] { CloudChange(i + 1, spin); });
    };
    LabelCloudTexture = new QLabel("Texture", page);
    ListCloudTexture = new QListWidget(page);
    ListCloudTexture->setViewMode(QListView::IconMode);
    ListCloudTexture->setIconSize(QSize(40, 40));
    // Leaves height for about one row of the 40 pixel icons, so the list does not squeeze the
    // number boxes below it.
    ListCloudTexture->setMaximumHeight(70);
    layout->addWidget(LabelCloudTexture);
    layout->addWidget(ListCloudTexture);
    layer(0, page, layout);
    CheckTwoCloudLayers = new QCheckBox("Two Cloud Layers", page);
    layout->addWidget(CheckTwoCloudLayers);
    // The upper layer's controls exist but are not offered.
    CheckTwoCloudLayers->hide();
    // A child of the page, so it is freed with the page, but it is not added to the page's layout.
    // It takes up no room while hidden, and showing it would also require giving it a place.
    PageUpperClouds = new QWidget(page);
    auto* upper = new QVBoxLayout(PageUpperClouds);
    upper->addWidget(new QLabel("Upper Cloud Layer", PageUpperClouds));
    ListCloudTexture2 = new QListWidget(PageUpperClouds);
    upper->addWidget(ListCloudTexture2);
    // Needed although the panel is hidden: until this call the array entries at index 1 are null,
    // and code that goes through both layers would meet them.
    layer(1, PageUpperClouds, upper);
    PageUpperClouds->hide();
    connect(CheckTwoCloudLayers, &QCheckBox::toggled, this, [this] { CheckTwoCloudLayersClick(); });
    // The two lists pass the layer number that the handlers use, 1 for the lower and 2 for the
    // upper, not the array index.
    connect(ListCloudTexture, &QListWidget::itemClicked, this, [this] { ListCloudTextureClick(1); });
    connect(ListCloudTexture2, &QListWidget::itemClicked, this, [this] { ListCloudTextureClick(2); });
    PageControl->addTab(page, "Clouds");
}

void TFormDisplayEditor::BuildFogPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ButtonFogColour = new QPushButton("Colour", page);
    layout->addWidget(ButtonFogColour);
    auto* type = new QFormLayout;
    ComboFogType = new QComboBox(page);
    // The index in this list is the only thing that identifies the choice, 0 for Exp up to 2 for
    // Linear, so code reading the combo box depends on this order.
    ComboFogType->addItems({"Exp", "Exp2", "Linear"});
    type->addRow("Type", ComboFogType);
    layout->addLayout(type);
    // Both distance bars sit inside one group box, so enabling or disabling the box affects the
    // two together. The density bar and its label stay outside and have to be switched separately.
    GroupStartEnd = new QGroupBox("Start/End", page);
    auto* startEnd = new QVBoxLayout(GroupStartEnd);
    // The ranges of the two bars overlap from 100 to 2500, so the bars alone do not keep the start
    // below the end: 2000 and 500 can both be set.
    BarFogStart = de::Bar(0, 2500, 10, 100, GroupStartEnd);
    BarFogEnd = de::Bar(100, 10000, 10, 100, GroupStartEnd);
    startEnd->addWidget(BarFogStart);
    startEnd->addWidget(BarFogEnd);
    layout->addWidget(GroupStartEnd);
    LabelFogDensity = new QLabel("Density", page);
    // A scroll bar holds whole numbers only, so a fractional density has to be scaled to and from
    // the bar's 0 to 500.
    BarFogDensity = de::Bar(0, 500, 1, 10, page);
    layout->addWidget(LabelFogDensity);
    layout->addWidget(BarFogDensity);
    connect(ButtonFogColour, &QPushButton::clicked, this, [this] { ButtonFogColourClick(); });
    connect(ComboFogType, &QComboBox::currentIndexChanged, this, [this] { ComboFogTypeChange(); });
    connect(BarFogStart, &QScrollBar::valueChanged, this, [this] { FogStartChange(); });
    connect(BarFogEnd, &QScrollBar::valueChanged, this, [this] { FogEndChange(); });
    connect(BarFogDensity, &QScrollBar::valueChanged, this, [this] { FogDensityChange(); });
    PageControl->addTab(page, "Fog");
}

void TFormDisplayEditor::BuildWeatherPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* type = new QGroupBox(" Weather Type ", page);
    auto* typeRow = new QHBoxLayout(type);
    // The two buttons share the group box as parent, which makes them exclusive: checking one
    // unchecks the other.
    RadioSnow = new QRadioButton("Snow", type);
    RadioRain = new QRadioButton("Rain", type);
    typeRow->addWidget(RadioSnow);
    typeRow->addWidget(RadioRain);
    layout->addWidget(type);
    auto* form = new QFormLayout;
    SpinFlakes = de::Spin(500, 30000, 1000, page);
    SpinFlakeSize = de::Spin(1, 25, 1, page);
    form->addRow("Number Of Flakes", SpinFlakes);
    form->addRow("Flake Size", SpinFlakeSize);
    CheckWind = new QCheckBox("Wind Blowing", page);
    form->addRow(CheckWind);
    SpinWindSpeed = de::Spin(0, 500, 1, page);
    SpinWindSpeed->setSuffix(" km/h");
    form->addRow("Speed", SpinWindSpeed);
    // The entries go clockwise from north in steps of an eighth of a turn, so index times 45 is
    // the compass bearing: South East is index 3, or 135 degrees. Changing the order breaks that
    // relation.
    ComboWindDirection = new QComboBox(page);
    ComboWindDirection->addItems(
        {"North", "North East", "East", "South East", "South", "South West", "West", "North West"});
    form->addRow("Direction", ComboWindDirection);
    layout->addLayout(form);
    // One connection is enough for both buttons. Choosing Rain unchecks Snow, which also toggles
    // it; connecting Rain as well would run the handler twice for each change.
    connect(RadioSnow, &QRadioButton::toggled, this, [this] { WeatherTypeClick(); });
    connect(SpinFlakes, &QSpinBox::valueChanged, this, [this] { FlakesChange(); });
    connect(SpinFlakeSize, &QSpinBox::valueChanged, this, [this] { FlakeSizeChange(); });
    connect(CheckWind, &QCheckBox::toggled, this, [this] { CheckWindClick(); });
    connect(SpinWindSpeed, &QSpinBox::valueChanged, this, [this] { WindSpeedChange(); });
    connect(ComboWindDirection, &QComboBox::currentIndexChanged, this, [this] { WindDirectionChange(); });
    PageControl->addTab(page, "Weather");
}

void TFormDisplayEditor::BuildSunPositionPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    CheckDateTime = new QCheckBox("Sun and Moon Position Determined by Date and Time", page);
    CheckChangeWithTime = new QCheckBox("Change With Time", page);
    CheckCurrentTime = new QCheckBox("Use Current Date and Time", page);
    layout->addWidget(CheckDateTime);
    layout->addWidget(CheckChangeWithTime);
    layout->addWidget(CheckCurrentTime);
    auto* gmt = new QHBoxLayout;
    LabelGMT = new QLabel("GMT", page);
    ComboGMT = new QComboBox(page);
    // Twenty-five whole-hour offsets, with the index equal to the offset plus 12. For -5 the text
    // is "GMT -05:00" at index 7, and zero is the bare "GMT " at index 12. The sign is written
    // separately so that the padding to two digits applies to the number alone.
    for (int i = -12; i <= 12; ++i)
        ComboGMT->addItem(i == 0 ? QString("GMT ")
                                 : QString("GMT %1%2:00").arg(i < 0 ? "-" : "+").arg(std::abs(i), 2, 10, QChar('0')));
    CheckDaylightSaving = new QCheckBox("Daylight Saving", page);
    gmt->addWidget(LabelGMT);
    gmt->addWidget(ComboGMT);
    gmt->addWidget(CheckDaylightSaving);
    layout->addLayout(gmt);
    auto* when = new QHBoxLayout;
    LabelDate = new QLabel("Date", page);
    DatePicker = new QDateEdit(page);
    // The long format follows the user's locale, so the order and the names of day and month
    // differ between systems.
    DatePicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    // Without this the date edit would stop at its built-in lowest date, in September 1752.
    DatePicker->setMinimumDate(QDate(1, 1, 1));
    DatePicker->setMaximumDate(QDate(9999, 12, 31));
    LabelTime = new QLabel("Time", page);
    // The limits lie one step outside the clock on both sides, and likewise for the minutes below.
    // An arrow press at hour 23 therefore still gives 24, and one at 0 gives -1, so HourChange and
    // MinuteChange can receive -1, 24 or 60 and must not take the value for a valid time.
    SpinHour = de::Spin(-1, 24, 1, page);
    SpinMinute = de::Spin(-1, 60, 1, page);
    when->addWidget(LabelDate);
    when->addWidget(DatePicker);
    when->addWidget(LabelTime);
    when->addWidget(SpinHour);
    when->addWidget(SpinMinute);
    layout->addLayout(when);
    PanelSun = new QLabel(page);
    PanelMoon = new QLabel(page);
    PanelSun->setFrameShape(QFrame::Panel);
    PanelMoon->setFrameShape(QFrame::Panel);
    layout->addWidget(PanelSun);
    layout->addWidget(PanelMoon);
    // The check boxes of this page use clicked, unlike those of the other pages: setting them from
    // code does not call the handlers, so one handler can change another box without setting off a
    // chain.
    connect(CheckDateTime, &QCheckBox::clicked, this, [this] { CheckDateTimeClick(); });
    connect(CheckChangeWithTime, &QCheckBox::clicked, this, [this] { CheckChangeWithTimeClick(); });
    connect(CheckCurrentTime, &QCheckBox::clicked, this, [this] { CheckCurrentTimeClick(); });
    // This signal and those of the date and time boxes below also fire when code sets a value, so
    // here the filling guard is what keeps a refresh from being taken for user input. The
    // connection comes after the loop because the first entry added already changes the index.
    connect(ComboGMT, &QComboBox::currentIndexChanged, this, [this] { ComboGMTChange(); });
    connect(CheckDaylightSaving, &QCheckBox::clicked, this, [this] { CheckDaylightSavingClick(); });
    connect(DatePicker, &QDateEdit::dateChanged, this, [this] { DatePickerChange(); });
    connect(SpinHour, &QSpinBox::valueChanged, this, [this] { HourChange(); });
    connect(SpinMinute, &QSpinBox::valueChanged, this, [this] { MinuteChange(); });
    PageControl->addTab(page, "Sun Position");
}

void TFormDisplayEditor::BuildShadowsPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    SpinDistanceToSun = de::Spin(100, 10000, 50, page);
    SpinDistanceAway = de::Spin(100, 10000, 50, page);
    SpinLightRadius = de::Spin(50, 10000, 50, page);
    ComboQuality = new QComboBox(page);
    ComboQuality->addItems({"Normal", "Good", "Very Good", "Excelent"});
    ComboMaxTextureSize = new QComboBox(page);
    // Each entry doubles the one before, so the size is 128 shifted left by the index: index 3
    // gives 1024.
    ComboMaxTextureSize->addItems({"128 x 128", "256 x 256", "512 x 512", "1024 x 1024"});
    SpinDepthBias = de::Spin(0, 512, 1, page);
    CheckLightOutside = new QCheckBox("Light Outside Light Volume", page);
    CheckAlwaysUpdate = new QCheckBox("Always Update Shadows ", page);
    form->addRow("Distance To Sun", SpinDistanceToSun);
    form->addRow("Distance Away", SpinDistanceAway);
    form->addRow("Light Radius", SpinLightRadius);
    form->addRow("Quality", ComboQuality);
    form->addRow("Max Texture Size", ComboMaxTextureSize);
    form->addRow("Depth Bias", SpinDepthBias);
    form->addRow(CheckLightOutside);
    form->addRow(CheckAlwaysUpdate);
    // Tuning controls kept for the renderer but not offered.
    SpinPolygonOffset = de::Spin(0, 100, 1, page);
    LabelPolygonOffset = new QLabel(page);
    // This control and the others in this group belong to the page but are left out of the form
    // layout, so they hold values without taking up a row.
    ComboShadowType = new QComboBox(page);
    ComboShadowType->addItems({"Nearest", "Linear"});
    ComboBitDepth = new QComboBox(page);
    ComboBitDepth->addItems({"Register Combiners 8 Bit", "Register Combiners 16 Bit", "Texture Env Combine"});
    CheckShowLightVolume = new QCheckBox("Show Light Volume", page);
    // Child widgets appear together with their page unless they are hidden explicitly; without
    // this loop they would lie unplaced over the rows of the form. The list type is spelled out
    // because the pointers are of different classes and the compiler could not deduce a common
    // one.
    for (QWidget* hidden : std::initializer_list<QWidget*>{SpinPolygonOffset, LabelPolygonOffset, ComboShadowType,
                                                           ComboBitDepth, CheckShowLightVolume})
        hidden->hide();
    // Every control of the page, hidden ones included, leads to ShadowChange, which tells them
    // apart by the pointer passed. A new control therefore needs an entry in one of these three
    // loops and its own case in the handler.
    for (QSpinBox* spin : {SpinDistanceToSun, SpinDistanceAway, SpinLightRadius, SpinDepthBias, SpinPolygonOffset})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { ShadowChange(spin); });
    for (QComboBox* combo : {ComboQuality, ComboMaxTextureSize, ComboShadowType, ComboBitDepth})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { ShadowChange(combo); });
    for (QCheckBox* check : {CheckLightOutside, CheckAlwaysUpdate, CheckShowLightVolume})
        connect(check, &QCheckBox::toggled, this, [this, check] { ShadowChange(check); });
    PageControl->addTab(page, "Shadows");
}

void TFormDisplayEditor::BuildPerformancePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    CheckPerformance = new QCheckBox("Performance", page);
    SpinVisibilityAngle = new QDoubleSpinBox(page);
    // The lower limit keeps the angle above zero. The spin box rounds limits to its decimals, two
    // by default as well as below; with a single decimal 0.01 would become 0.
    SpinVisibilityAngle->setRange(0.01, 1);
    SpinVisibilityAngle->setSingleStep(0.01);
    SpinVisibilityAngle->setDecimals(2);
    CheckOcclusion = new QCheckBox("Occlusion Testing", page);
    LabelMinModelSize = new QLabel("Min. Model Size", page);
    SpinMinModelSize = de::Spin(10, 100000, 100, page);
    form->addRow(CheckPerformance);
    form->addRow("Visibility Angle", SpinVisibilityAngle);
    form->addRow(CheckOcclusion);
    // The label is passed as a widget, not as text, so that the member can be enabled or disabled
    // together with its number box.
    form->addRow(LabelMinModelSize, SpinMinModelSize);
    connect(CheckPerformance, &QCheckBox::toggled, this, [this] { CheckPerformanceClick(); });
    connect(SpinVisibilityAngle, &QDoubleSpinBox::valueChanged, this, [this] { VisibilityAngleChange(); });
    connect(CheckOcclusion, &QCheckBox::toggled, this, [this] { CheckOcclusionClick(); });
    connect(SpinMinModelSize, &QSpinBox::valueChanged, this, [this] { MinModelSizeChange(); });
    PageControl->addTab(page, "Performance");
}

void TFormDisplayEditor::BuildMiscellaneousPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    GroupCockpit = new QGroupBox(" Cockpit Textures ", page);
    auto* cockpit = new QHBoxLayout(GroupCockpit);
    ListPlaneCockpit = new QListWidget(GroupCockpit);
    ListCarCockpit = new QListWidget(GroupCockpit);
    ButtonCockpitDownload = new QPushButton("Download", GroupCockpit);
    cockpit->addWidget(ListPlaneCockpit);
    cockpit->addWidget(ListCarCockpit);
    cockpit->addWidget(ButtonCockpitDownload);
    layout->addWidget(GroupCockpit);
    auto* font = new QGroupBox(" OpenGL Font ", page);
    auto* fontRow = new QHBoxLayout(font);
    EditFont = new QLineEdit(font);
    // Read-only, so the user changes the face name through the Change Font button and cannot type
    // one that does not exist.
    EditFont->setReadOnly(true);
    ButtonChangeFont = new QPushButton("Change Font", font);
    fontRow->addWidget(EditFont);
    fontRow->addWidget(ButtonChangeFont);
    layout->addWidget(font);
    auto* eye = new QGroupBox(" Eye Light Intensity ", page);
    auto* eyeRow = new QHBoxLayout(eye);
    TrackEyeLight = new QSlider(Qt::Horizontal, eye);
    TrackEyeLight->setRange(0, 100);
    TrackEyeLight->setTickInterval(10);
    TrackEyeLight->setTickPosition(QSlider::TicksBelow);
    eyeRow->addWidget(TrackEyeLight);
    layout->addWidget(eye);
    auto* fov = new QGroupBox(" FOV ", page);
    auto* fovRow = new QFormLayout(fov);
    SpinFOV = de::Spin(5, 85, 1, fov);
    fovRow->addRow("Angle", SpinFOV);
    layout->addWidget(fov);
    // Both lists share one handler; the flag says whether the plane list or the car list was
    // clicked.
    connect(ListPlaneCockpit, &QListWidget::itemClicked, this, [this] { ListCockpitClick(true); });
    connect(ListCarCockpit, &QListWidget::itemClicked, this, [this] { ListCockpitClick(false); });
    connect(ButtonChangeFont, &QPushButton::clicked, this, [this] { ButtonChangeFontClick(); });
    // A slider reports each value while it is being dragged, so EyeLightChange can run many times
    // in one movement and should stay cheap.
    connect(TrackEyeLight, &QSlider::valueChanged, this, [this] { EyeLightChange(); });
    connect(SpinFOV, &QSpinBox::valueChanged, this, [this] { FOVChange(); });
    // The last page: with the Build methods run in the order of PageType it gets index 10, one
    // below PageCount.
    PageControl->addTab(page, "Miscellaneous");
}

