#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class ElzhException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// LZHUF: LZSS over a 4,096-byte window, adaptive Huffman codes for literals and
// match lengths, a fixed code for the upper bits of match positions.
class TLZH {
public:
    // Gives one byte and answers 1, or answers 0 at the end of the input.
    using TReader = std::function<int(uint8_t& byte)>;
    using TWriter = std::function<void(uint8_t byte)>;

    // Codes the whole input; answers the number of input bytes read.
    int64_t Encode(int64_t& InputCount, const TWriter& Writer, const TReader& Reader);
    // Decodes until OutputCount bytes are written (a match that crosses it is
    // written whole). Stops early when the input has plainly run out.
    void Decode(int64_t OutputCount, const TWriter& Writer, const TReader& Reader);

private:
    static constexpr int N = 4096, F = 60, THRESHOLD = 2, NIL = N;
    static constexpr int N_CHAR = 256 - THRESHOLD + F, T = N_CHAR * 2 - 1, R = T - 1;
    static constexpr unsigned MAX_FREQ = 0x8000;

    void Allocate();
    void Release();
    void StartHuff();
    void Reconst();
    void Update(int c);
    void InitTree();
    void InsertNode(int r);
    void DeleteNode(int p);
    void PutCode(int l, unsigned c, const TWriter& w);
    void EncodeChar(unsigned c, const TWriter& w);
    void EncodePosition(unsigned c, const TWriter& w);
    int GetBit(const TReader& r);
    int GetByte(const TReader& r);
    void FillBits(const TReader& r);

    std::vector<uint8_t> text_;
    std::vector<int16_t> lson_, rson_, dad_;
    std::vector<uint16_t> freq_;
    std::vector<int16_t> prnt_, son_;
    int matchPosition_ = 0, matchLength_ = 0;
    uint16_t putBuf_ = 0;
    int putLen_ = 0;
    uint16_t getBuf_ = 0;
    int getLen_ = 0;
    bool inputEnded_ = false;
    int64_t phantomBits_ = 0;
};
