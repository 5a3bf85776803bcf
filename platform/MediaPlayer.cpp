#include "platform/MediaPlayer.h"

#include <QAudioOutput>
#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <stdexcept>

struct TMediaPlayer::Impl {
    QMediaPlayer player;
    QAudioOutput audio;
    QVideoWidget* video = nullptr;
    QWidget* panel = nullptr;
};

namespace media_player {

// Qt picks GStreamer by default, whose plug-ins Debian leaves optional and whose absence crashes it;
// the FFmpeg backend ships with Qt Multimedia itself. A user's own choice stays.
void ChooseBackend() {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace media_player

TMediaPlayer::Impl* TMediaPlayer::MakeImpl() {
    media_player::ChooseBackend();
    return new Impl;
}

TMediaPlayer::TMediaPlayer() : impl_(MakeImpl()) {
    // Without an output device the FFmpeg backend's audio thread writes into a sink it never opened and
    // crashes; with no device there is nothing to hear, so the player runs without audio output.
    if (!QMediaDevices::defaultAudioOutput().isNull()) impl_->player.setAudioOutput(&impl_->audio);
    QObject::connect(&impl_->player, &QMediaPlayer::playbackStateChanged, [this](QMediaPlayer::PlaybackState s) {
        if (s == QMediaPlayer::StoppedState && OnStopped) OnStopped();
    });
    QObject::connect(&impl_->player, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error, const QString& text) {
        if (OnError) OnError(text.toStdString());
    });
}

TMediaPlayer::~TMediaPlayer() {
    // The panel may outlive the player: take the video widget out of it first.
    impl_->player.setVideoOutput(nullptr);
    delete impl_->video;
}

bool TMediaPlayer::Available() {
    media_player::ChooseBackend();
    QMediaPlayer probe;
    return probe.isAvailable();
}

void TMediaPlayer::Open(const std::string& fileName) {
    QMediaPlayer& player = impl_->player;
    if (!player.isAvailable()) throw std::runtime_error("no media backend");
    player.stop();
    fileName_ = fileName;
    player.setSource(QUrl::fromLocalFile(QString::fromStdString(fileName)));
    // Loading runs in the backend; wait for its verdict so that a file it cannot read fails here.
    if (player.mediaStatus() == QMediaPlayer::LoadingMedia) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus s) {
            if (s != QMediaPlayer::LoadingMedia) loop.quit();
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
        limit.start(5000);
        loop.exec();
    }
    if (player.error() != QMediaPlayer::NoError || player.mediaStatus() == QMediaPlayer::InvalidMedia ||
        player.mediaStatus() == QMediaPlayer::NoMedia || player.mediaStatus() == QMediaPlayer::LoadingMedia) {
        const std::string why = player.errorString().toStdString();
        player.setSource(QUrl());
        fileName_.clear();
        throw std::runtime_error("cannot open media file" + (why.empty() ? std::string() : ": " + why));
    }
}

void TMediaPlayer::SetDisplay(QWidget* panel) {
    if (panel == impl_->panel) return;
    impl_->player.setVideoOutput(nullptr);
    delete impl_->video;
    impl_->video = nullptr;
    impl_->panel = panel;
    if (!panel) return;
    impl_->video = new QVideoWidget(panel);
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(impl_->video);
    impl_->player.setVideoOutput(impl_->video);
}

void TMediaPlayer::DisplayRect(int& width, int& height) const {
    const QSize size = impl_->player.metaData().value(QMediaMetaData::Resolution).toSize();
    width = size.isValid() ? size.width() : 0;
    height = size.isValid() ? size.height() : 0;
}

void TMediaPlayer::Play() {
    if (!fileName_.empty()) impl_->player.play();
}

void TMediaPlayer::Pause() {
    if (!fileName_.empty()) impl_->player.pause();
}

void TMediaPlayer::Stop() {
    impl_->player.stop();
}

TMediaPlayer::ModeType TMediaPlayer::Mode() const {
    if (fileName_.empty()) return mpNotReady;
    switch (impl_->player.playbackState()) {
    case QMediaPlayer::PlayingState:
        return mpPlaying;
    case QMediaPlayer::PausedState:
        return mpPaused;
    default:
        return mpStopped;
    }
}
