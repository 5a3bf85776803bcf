#pragma once
// "Orthographic View": the scene around the viewer seen from straight above, drawn with the project's
// own passes into a view of its own, with a mark where the viewer stands and where it looks.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/InputEvents.h"

class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;
class TActiveFormX;
class TZvOpenGL;

class TForm2D : public QWidget {
public:
    // owner: the main form (TActiveFormX); any other owner reaches the form that is shown.
    explicit TForm2D(QWidget* owner);
    ~TForm2D() override;
    TForm2D(const TForm2D&) = delete;
    TForm2D& operator=(const TForm2D&) = delete;

    // Half the visible width in metres.
    static constexpr double DefaultZoom = 600;
    static constexpr double MaxZoom = 1200;
    static constexpr double MinZoom = 20;
    // The eye stands this far above the ground under it.
    static constexpr double EyeHeightAboveGround = 1500;

    bool SharePending = false;
    bool FirstShowPending = false;
    double Zoom = DefaultZoom;
    bool ZoomInHeld = false;
    bool ZoomOutHeld = false;
    // The ground height under the window's eye.
    double MarkerHeight = 0;
    std::array<double, 16> OrthoMatrix{};

    QWidget* ToolPanel = nullptr;
    QToolButton* ButtonZoomIn = nullptr;
    QToolButton* ButtonZoomOut = nullptr;
    QToolButton* ButtonMaxZoom = nullptr;
    QToolButton* ButtonDefaultZoom = nullptr;
    QToolButton* ButtonMinZoom = nullptr;
    QToolButton* ButtonMoveWithViewer = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
    QTimer* Timer = nullptr;
    TZvOpenGL* OpenGL() const { return view_.get(); }

    // Told when the window hides; the main form raises its "2D" button there.
    std::function<void()> OnHidden;

    void FormCreate();
    void FormShow();
    void FormHide();
    void ButtonZoomInPressed();
    void ButtonZoomInReleased();
    void ButtonZoomOutPressed();
    void ButtonZoomOutReleased();
    void ButtonMaxZoomClick();
    void ButtonDefaultZoomClick();
    void ButtonMinZoomClick();
    void ButtonMoveWithViewerClick();
    void FormKeyDown(int key, TShiftState shift);
    void FormKeyUp(int key, TShiftState shift);
    void TimerTimer();
    void OpenGLSetupCamera();
    void OpenGLPaint(int32_t mode);
    void DrawViewerMarker();
    void RepaintView();

    // One step of a held zoom button, and the size of the viewer's mark, at a zoom.
    static double ZoomStep(double zoom);
    static double MarkerSize(double zoom);
    // The projection: x from -zoom to zoom, y to scale for a view of width x height pixels.
    static std::array<double, 16> OrthographicMatrix(double zoom, int width, int height);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    TActiveFormX* MainForm() const;
    TZvOpenGL* MainView() const;
    void Unlink();

    QWidget* owner_ = nullptr;
    std::unique_ptr<TZvOpenGL> view_;
    QWidget* viewHolder_ = nullptr;
    // The view that paints ours with its frames while we are shown.
    TZvOpenGL* linkedTo_ = nullptr;
};
