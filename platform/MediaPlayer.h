#pragma once
// A media player for sound and video files: open, play, pause, stop, the stopped mode, and video shown
// in a panel the caller gives. Qt Multimedia does the decoding; where it has no backend, opening fails.
#include <functional>
#include <memory>
#include <string>

class QWidget;

class TMediaPlayer {
public:
    enum ModeType { mpNotReady, mpStopped, mpPlaying, mpPaused };

    TMediaPlayer();
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // Whether any backend can play here.
    static bool Available();
    // Loads the file (nothing plays yet); throws std::runtime_error when no backend can take it.
    void Open(const std::string& fileName);
    // Video goes into the panel, filling it; nullptr shows none.
    void SetDisplay(QWidget* panel);
    // Width and height of the video's picture; (0, 0) while unknown or for sound.
    void DisplayRect(int& width, int& height) const;
    void Play();
    void Pause();
    void Stop();
    ModeType Mode() const;
    const std::string& FileName() const { return fileName_; }
    void ClearFileName() { fileName_.clear(); }
    // Called each time playing comes to a stop (the end of the file or Stop), with the mode stopped.
    std::function<void()> OnStopped;
    // Called when the backend reports an error after opening; the text is its message.
    std::function<void(const std::string&)> OnError;

private:
    struct Impl;
    static Impl* MakeImpl();
    std::unique_ptr<Impl> impl_;
    std::string fileName_;
};
