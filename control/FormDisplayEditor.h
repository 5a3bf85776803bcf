#pragma once
// The "Visual Options" tool window: display switches, texture filters, terrain, sky, clouds, fog,
// weather, sun and moon time, shadows, performance and the view's font, eye light and field of view.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class SkyClass;
class SoundSystemClass;
class TActiveFormX;
class TerrainClass;

class TFormDisplayEditor : public QWidget {
public:
    explicit TFormDisplayEditor(QWidget* owner);
    ~TFormDisplayEditor() override;
    TFormDisplayEditor(const TFormDisplayEditor&) = delete;
    TFormDisplayEditor& operator=(const TFormDisplayEditor&) = delete;

    // What the "Visual Options" button hands over before it shows the window.
    void SetTerrainAndSky(TerrainClass* terrain, SkyClass* sky);
    // The three light items of the display list; the user's car turns them off inside a tunnel.
    void EnableLightItems(bool enable);

    // Pages in the order of the window.
    enum PageType {
        pgDisplay,
        pgTexture,
        pgTerrain,
        pgSky,
        pgClouds,
        pgFog,
        pgWeather,
        pgSunPosition,
        pgShadows,
        pgPerformance,
        pgMiscellaneous,
        PageCount
    };
    static const std::array<const char*, 30> DisplayLabels;

    QTabWidget* PageControl;
    QPushButton* ButtonClose;
    QPushButton* ButtonHelp;

    // Display.
    QListWidget* CheckListDisplay;
    // Texture.
    QComboBox* ComboMagFilter;
    QComboBox* ComboMinFilter;
    QComboBox* ComboTreeMagFilter;
    QComboBox* ComboTreeMinFilter;
    QComboBox* ComboSignMagFilter;
    QComboBox* ComboSignMinFilter;
    QCheckBox* CheckAntialiasing;
    QCheckBox* CheckAnisotropic;
    // Terrain.
    QSpinBox* SpinViewDistance;
    QPushButton* ButtonDefaultViewDistance;
    QSpinBox* SpinAlpha;
    QTreeWidget* TreeRules;
    QLabel* ImageRule;
    QPushButton* ButtonAddRule;
    QPushButton* ButtonDeleteRule;
    QPushButton* ButtonChangeRule;
    // Sky.
    QPushButton* ButtonSkyColour;
    QPushButton* ButtonNightSkyColour;
    QSpinBox* SpinStars;
    QLabel* LabelSkyTexture;
    QListWidget* ListSkyTexture;
    QCheckBox* CheckSmoothSky;
    QCheckBox* CheckCompressTexture;
    QPushButton* ButtonSkyDownload;
    // Clouds: the lower layer, and the upper layer's hidden controls (index 0 lower, 1 upper).
    QLabel* LabelCloudTexture;
    QListWidget* ListCloudTexture;
    QCheckBox* CheckTwoCloudLayers;
    QWidget* PageUpperClouds;
    QListWidget* ListCloudTexture2;
    std::array<QSpinBox*, 2> SpinCloudHeight{};
    std::array<QSpinBox*, 2> SpinCloudPlusMinus{};
    std::array<QSpinBox*, 2> SpinCloudDensity{};
    std::array<QSpinBox*, 2> SpinCloudSize{};
    std::array<QSpinBox*, 2> SpinCloudRandomness{};
    // Fog.
    QPushButton* ButtonFogColour;
    QComboBox* ComboFogType;
    QGroupBox* GroupStartEnd;
    QScrollBar* BarFogStart;
    QScrollBar* BarFogEnd;
    QLabel* LabelFogDensity;
    QScrollBar* BarFogDensity;
    // Weather.
    QRadioButton* RadioSnow;
    QRadioButton* RadioRain;
    QSpinBox* SpinFlakes;
    QSpinBox* SpinFlakeSize;
    QCheckBox* CheckWind;
    QSpinBox* SpinWindSpeed;
    QComboBox* ComboWindDirection;
    // Sun position.
    QCheckBox* CheckDateTime;
    QCheckBox* CheckChangeWithTime;
    QCheckBox* CheckCurrentTime;
    QLabel* LabelGMT;
    QComboBox* ComboGMT;
    QCheckBox* CheckDaylightSaving;
    QLabel* LabelDate;
    QDateEdit* DatePicker;
    QLabel* LabelTime;
    QSpinBox* SpinHour;
    QSpinBox* SpinMinute;
    QLabel* PanelSun;
    QLabel* PanelMoon;
    // Shadows (the last four hidden).
    QSpinBox* SpinDistanceToSun;
    QSpinBox* SpinDistanceAway;
    QSpinBox* SpinLightRadius;
    QComboBox* ComboQuality;
    QComboBox* ComboMaxTextureSize;
    QSpinBox* SpinDepthBias;
    QCheckBox* CheckLightOutside;
    QCheckBox* CheckAlwaysUpdate;
    QSpinBox* SpinPolygonOffset;
    QLabel* LabelPolygonOffset;
    QComboBox* ComboShadowType;
    QComboBox* ComboBitDepth;
    QCheckBox* CheckShowLightVolume;
    // Performance.
    QCheckBox* CheckPerformance;
    QDoubleSpinBox* SpinVisibilityAngle;
    QCheckBox* CheckOcclusion;
    QLabel* LabelMinModelSize;
    QSpinBox* SpinMinModelSize;
    // Miscellaneous.
    QGroupBox* GroupCockpit;
    QListWidget* ListPlaneCockpit;
    QListWidget* ListCarCockpit;
    QPushButton* ButtonCockpitDownload;
    QLineEdit* EditFont;
    QPushButton* ButtonChangeFont;
    QSlider* TrackEyeLight;
    QSpinBox* SpinFOV;

    // The window's own sound system, made when sound is switched on.
    SoundSystemClass* SoundSystem() const { return soundSystem_.get(); }
    // Whether the user's car is inside a tunnel (its light items then stay off); the form wires it.
    std::function<bool()> InTunnel;
    // Called when the window closes, so that its tool button comes up.
    std::function<void()> OnClose;
    // The colour and font dialogs; tests hang in their own. False when the user cancels.
    std::function<bool(uint32_t& colour)> AskColour;
    std::function<bool(std::string& faceName)> AskFont;
    // The notice the texture page passes to the control's message routine, which shows nothing.
    std::string LastNotice;

    // Filling of the pages from the current values.
    void FormShow();
    void FillPage(int page);
    void FillDisplayPage();
    void FillTexturePage();
    void FillTerrainPage();
    void FillSkyPage();
    void FillCloudsPage();
    void FillFogPage();
    void FillWeatherPage();
    void FillSunPositionPage();
    void FillShadowsPage();
    void FillPerformancePage();
    void FillMiscellaneousPage();

    // Change handlers; none acts while a page is being filled.
    void CheckListDisplayClickCheck(int item);
    void FilterChange(QComboBox* combo);
    void CheckAntialiasingClick();
    void CheckAnisotropicClick();
    void ViewDistanceChange();
    void ButtonDefaultViewDistanceClick();
    void AlphaChange();
    void ButtonDeleteRuleClick();
    void ButtonSkyColourClick();
    void ButtonNightSkyColourClick();
    void StarsChange();
    void ListSkyTextureClick();
    void CheckSmoothSkyClick();
    void CheckCompressTextureClick();
    void CloudChange(int layer, QSpinBox* spin);
    void CheckTwoCloudLayersClick();
    void ListCloudTextureClick(int layer);
    void ButtonFogColourClick();
    void ComboFogTypeChange();
    void FogStartChange();
    void FogEndChange();
    void FogDensityChange();
    void WeatherTypeClick();
    void FlakesChange();
    void FlakeSizeChange();
    void CheckWindClick();
    void WindSpeedChange();
    void WindDirectionChange();
    void CheckDateTimeClick();
    void CheckChangeWithTimeClick();
    void CheckCurrentTimeClick();
    void ComboGMTChange();
    void CheckDaylightSavingClick();
    void DatePickerChange();
    void HourChange();
    void MinuteChange();
    void ShadowChange(QWidget* control);
    void CheckPerformanceClick();
    void VisibilityAngleChange();
    void CheckOcclusionClick();
    void MinModelSizeChange();
    void ListCockpitClick(bool plane);
    void ButtonChangeFontClick();
    void EyeLightChange();
    void FOVChange();

    // The size rule of a cloud layer (1 lower, 2 upper) on a grid of gridCells cells along its longer
    // side: size plus randomness never exceed the spacing of the layer's clouds.
    static void ApplyCloudSizeRule(int32_t gridCells, int32_t density, int32_t& size, int32_t& randomness);
    // The sun and moon texts the project writes while the window is open.
    void ShowSunAndMoonTexts(const std::string& sunText, const std::string& moonText);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceControls();
    void FillPageUnguarded(int page);
    void BuildDisplayPage();
    void BuildTexturePage();
    void BuildTerrainPage();
    void BuildSkyPage();
    void BuildCloudsPage();
    void BuildFogPage();
    void BuildWeatherPage();
    void BuildSunPositionPage();
    void BuildShadowsPage();
    void BuildPerformancePage();
    void BuildMiscellaneousPage();

    TActiveFormX* Form() const;
    bool ShadowSupport() const;
    void UpdateDisplayEnabling();
    void WriteDisplaySwitches();
    void AfterDisplayChange();
    void RepaintView();
    void RespawnWeather();
    void ReleaseTerrainGroundTextures();
    void ReleaseTextureCategory(int category);
    void RecastShadowsOnce();
    void UpdateRecastShadowsItem();
    void UpdateSunEnabling();
    void DateTimeFromControls();
    void RunSunAndMoonUpdate();
    void ApplyViewDistance(double distance);
    void UpdateFogEnabling();
    void UpdatePerformanceEnabling();
    void ApplyCloudSizeRules();
    void FillRuleTree();
    void FillTextureList(QListWidget* list, int category, int from, int selected);
    void SetDisplayItem(int item, bool checked, bool enabled);
    void EnableDisplayItem(int item, bool enabled);
    void ApplyLights();

    bool filling_ = false;
    std::unique_ptr<SoundSystemClass> soundSystem_;
    TerrainClass* terrain_ = nullptr;
    SkyClass* sky_ = nullptr;
    int32_t selectedRule_ = 0;
    bool lightItemsEnabled_ = true;
};
