/*
 * Wave files are first read straight through the reader, from disk or from bytes altered in
 * memory, to check the parsed header, the error codes and the reading limits. The rest loads and
 * plays sounds by scene name. Tests that open a sound system do so in a forked child, whose exit
 * code is 0 for success or the number of the step that failed. The audible test has the library
 * write its output to a wave file, which the parent measures once the child has ended. The sound
 * folder override is static, so a test that sets it in the parent clears it again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/UserMessage.h"
#include "scenery/Sound.h"

namespace {

const std::string kSounds = std::string(KAVRO_TEST_DATA) + "/sounds/";

// A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Overwrites four bytes in place, lowest first: 0x7FFFFFF0 is stored as F0 FF FF 7F. The string
// must already reach at + 4, because nothing is appended.
void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

bool ReadHeaderOf(const std::string& bytes, WaveFileReaderType& reader) {
    return ReadWaveHeader(std::make_unique<TMemoryStream>(bytes), reader);
}

// Runs body in a child process, so that each gets the sound library configured afresh.
int InChild(const std::function<int()>& body) {
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    // _exit skips the exit handlers and static destructors inherited from the parent, so the child
    // never goes on into the test framework.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; 100 stands for that and lies clear of the step
    // numbers the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

TEST(WaveReader, ReadsPcmHeaders) {
    struct Case {
        const char* file;
        uint16_t channels, bits, blockAlign;
        uint32_t rate;
        int64_t dataSize, frames;
    };
    // The sizes agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 8820 / 4 =
    // 2205 frames.
    const Case cases[] = {
        {"Tone16Stereo.wav", 2, 16, 4, 44100, 8820, 2205},
        {"tone8mono.wav", 1, 8, 1, 8000, 4000, 4000},
        {"extrachunks.wav", 1, 8, 1, 8000, 4000, 4000},
    };
    for (const auto& c : cases) {
        WaveFileReaderType reader;
        ASSERT_TRUE(OpenWaveFile(kSounds + c.file, reader)) << c.file << " error " << int(reader.ErrorCode);
        EXPECT_EQ(reader.Format.FormatTag, 1);
        EXPECT_EQ(reader.Format.Channels, c.channels);
        EXPECT_EQ(reader.Format.BitsPerSample, c.bits);
        EXPECT_EQ(reader.Format.BlockAlign, c.blockAlign);
        EXPECT_EQ(reader.Format.SamplesPerSec, c.rate);
        EXPECT_EQ(reader.DataSize, c.dataSize);
        EXPECT_EQ(reader.SampleFrames, c.frames);
        // The buffer is 100 bytes longer than the data, so the read asks for more than there is
        // and has to stop by itself.
        std::vector<char> all(static_cast<size_t>(c.dataSize) + 100);
        EXPECT_EQ(ReadWaveData(reader, int64_t(all.size()), all.data()), c.dataSize) << "never past the data";
        // The reader keeps its position: once the data is used up a read gives 0, which is not the
        // -1 of a reader without a file.
        EXPECT_EQ(ReadWaveData(reader, 10, all.data()), 0);
        EXPECT_TRUE(CloseWaveFile(reader));
        EXPECT_FALSE(CloseWaveFile(reader));
    }
}

TEST(WaveReader, RefusesWhatItCannotPlay) {
    const std::string good = FileBytes(kSounds + "tone8mono.wav");
    // Replaces bytes without changing the length, so the RIFF size stays right and only the
    // intended fault is met.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    std::string badSize = good;
    // The field should hold the file size minus 8, so the full size is 8 too many.
    PutLe32(badSize, 4, uint32_t(good.size()));
    // The length is given because the second byte is zero and would otherwise end the string. The
    // format tag at offset 20 becomes 3.
    std::string float32 = with(20, std::string("\x03\x00", 2));
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t error;
    };
    // The last case fails with wavNoError, so callers must go by the returned bool and not by the
    // error code alone.
    const std::vector<Case> cases = {
        {"empty", "", wavNoFile},
        {"not RIFF", with(0, "RIFX"), wavNotRiff},
        {"RIFF size not the file size minus 8", badSize, wavBadFormat},
        {"not WAVE", with(8, "AVI "), wavNotWave},
        {"ADPCM", FileBytes(kSounds + "adpcm.wav"), wavAdpcm},
        {"neither PCM nor ADPCM", float32, wavBadFormat},
        {"no format chunk", with(12, "junk"), wavNoError},
    };
    for (const auto& c : cases) {
        WaveFileReaderType reader;
        EXPECT_FALSE(ReadHeaderOf(c.bytes, reader)) << c.what;
        EXPECT_EQ(reader.ErrorCode, c.error) << c.what;
        EXPECT_EQ(reader.Stream, nullptr) << c.what << ": the file is closed on every failure";
    }
    WaveFileReaderType missing;
    EXPECT_FALSE(OpenWaveFile(kSounds + "no-such.wav", missing));
    EXPECT_EQ(missing.ErrorCode, wavCannotOpen);
    char b;
    // Reading after a failed open gives -1 and replaces wavCannotOpen with wavNoFile.
    EXPECT_EQ(ReadWaveData(missing, 1, &b), -1);
    EXPECT_EQ(missing.ErrorCode, wavNoFile);
}

TEST(WaveReader, HostileSizesAreCapped) {
    std::string s = FileBytes(kSounds + "tone8mono.wav");
    // The data chunk claims far more than the file holds; the block alignment is zero.
    PutLe32(s, 40, 0x7FFFFFF0u);
    s[32] = 0;
    s[33] = 0;
    WaveFileReaderType reader;
    ASSERT_TRUE(ReadHeaderOf(s, reader));
    // The claimed size is cut to the 4000 bytes really there, and a zero block alignment gives 0
    // frames instead of a division by zero.
    EXPECT_EQ(reader.DataSize, 4000);
    EXPECT_EQ(reader.SampleFrames, 0);
}

TEST(SoundFiles, SceneNamesAreBareNamesInTheSoundFolder) {
    // The process number in the name keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("kavro-sounds-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(kSounds + "tone8mono.wav", dir / "Horn.wav",
                               std::filesystem::copy_options::overwrite_existing);
    SoundClass::SoundFolderOverride = dir.string();
    // Letter case is ignored in the search, and the result has the spelling found on disk.
    EXPECT_EQ(SoundClass::SoundFilePath("HORN"), (dir / "Horn.wav").string());
    EXPECT_EQ(SoundClass::SoundFilePath("..\\..\\sub\\horn"), (dir / "Horn.wav").string());
    EXPECT_EQ(SoundClass::SoundFilePath("/etc/horn"), (dir / "Horn.wav").string());
    // With no folder part to strip, the two dots are taken as a plain name and get the extension,
    // so the path stays inside the folder. A name that is not found also gives a path, ending in
    // .WAV.
    EXPECT_EQ(SoundClass::SoundFilePath(".."), dir.string() + "/...WAV");
    EXPECT_EQ(SoundClass::SoundFilePath("bell"), dir.string() + "/bell.WAV");
    SoundClass::SoundFolderOverride.clear();
    std::filesystem::remove_all(dir);
}

TEST(SoundSystem, WithoutADeviceEveryCallDoesNothing) {
    int rc = InChild([] {
        // The environment must be set before the sound system is constructed. It changes in the
        // child only.
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        SoundSystemClass system;
        if (system.Available()) return 1;
        system.SetListener({1, 2, 3, 1}, {0, 0, -1, 1});
        system.CommitListener();
        SoundClass sound(&system);
        SoundClass::SoundFolderOverride = KAVRO_TEST_DATA "/sounds";
        if (sound.Load("tone8mono", true)) return 2;
        sound.Play(true);
        sound.SetPosition({0, 0, 0, 1});
        sound.Stop();
        // A sound may also be made without any system; loading then fails in the same way.
        SoundClass orphan(nullptr);
        if (orphan.Load("tone8mono", false)) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(SoundSystem, PlaysThroughTheDevice) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is needed to measure the output";
    auto out = std::filesystem::temp_directory_path() / ("kavro-sound-out-" + std::to_string(getpid()) + ".wav");
    auto conf = std::filesystem::temp_directory_path() / ("kavro-alsoft-" + std::to_string(getpid()) + ".conf");
    // The temporary stream is closed at the end of this statement, so the configuration is
    // complete before the child starts.
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << out.string() << "\n";
    int rc = InChild([&] {
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        // This variable would take precedence over the drivers line of the configuration file.
        unsetenv("ALSOFT_DRIVERS");
        // Static, because the handler captures nothing and could not reach a local variable.
        static std::string lastMessage;
        platform::SetUserMessageHandler([](const std::string& t) { lastMessage = t; });
        SoundSystemClass system;
        if (!system.Available()) return 1;
        SoundClass::SoundFolderOverride = KAVRO_TEST_DATA "/sounds";
        SoundClass missing(&system);
        if (missing.Load("no-such-sound", false)) return 2;
        if (lastMessage.rfind("Soundfile Not Found: ", 0) != 0) return 3;
        SoundClass adpcm(&system);
        if (adpcm.Load("adpcm", false)) return 4;
        if (lastMessage.rfind("Can't read sound file: ", 0) != 0) return 5;

        SoundClass tone(&system);
        if (!tone.Load("TONE8MONO", true)) return 6;
        system.SetListener({0, 0, 0, 1}, {0, 0, -1, 1});
        tone.SetPosition({0, 0, -5, 1});
        system.CommitListener();
        tone.Play(false);
        if (!tone.Playing()) return 7;
        // Half a second of sound ends; a loaded machine may take longer to play it out.
        for (int i = 0; i < 200 && tone.Playing(); ++i) usleep(50 * 1000);
        // 200 waits of 50 ms allow the half second of sound up to 10 seconds.
        if (tone.Playing()) return 8;
        // Returning destroys the sounds and then the system, in reverse order of declaration,
        // before InChild calls _exit.
        return 0;
    });
    ASSERT_EQ(rc, 0);
    // The tone lasts half a second; measure inside it. The device writes silence from the
    // moment it opens, and a loaded machine may take a while to start the tone: skip that.
    std::string cmd = "sox " + out.string() + " -n remix 1 silence 1 0.001 0.5% trim 0.02 0.25 stat 2>&1";
    // sox prints its statistics to the error stream, which the command joins to the output read
    // here.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string stat;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) stat += buf;
    pclose(p);
    // Takes the number after the first colon behind the key. A missing key gives -1, which fails
    // the lower limits below.
    auto field = [&](const std::string& key) {
        size_t at = stat.find(key);
        return at == std::string::npos ? -1.0 : std::atof(stat.c_str() + stat.find(':', at) + 1);
    };
    EXPECT_GT(field("RMS     amplitude"), 0.01) << stat;
    // The band also catches a wrong playing rate: 8000 Hz data played at 44100 Hz would sound
    // about 5.5 times too high.
    EXPECT_GT(field("Rough   frequency"), 250) << stat;
    EXPECT_LT(field("Rough   frequency"), 350) << stat;
    if (!HasFailure()) {
        std::filesystem::remove(out);
        std::filesystem::remove(conf);
    }
}

TEST(SoundSystem, SourcesMoveFromAnotherThreadWhileTheListenerCommits) {
    int rc = InChild([] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        SoundSystemClass system;
        if (!system.Available()) return 0; // no null backend in this build of the library
        SoundClass::SoundFolderOverride = KAVRO_TEST_DATA "/sounds";
        SoundClass tone(&system);
        if (!tone.Load("tone8mono", true)) return 1;
        // The thread uses tone by reference, so it must be joined before the body returns and
        // destroys it.
        std::thread mover([&] {
            for (int i = 0; i < 2000; ++i) tone.SetPosition({float(i), 0, 0, 1});
        });
        for (int i = 0; i < 2000; ++i) {
            system.SetListener({0, 0, float(i), 1}, {0, 0, -1, 1});
            system.CommitListener();
        }
        mover.join();
        return 0;
    });
    // A crash in either thread shows up here as 100.
    EXPECT_EQ(rc, 0);
}
