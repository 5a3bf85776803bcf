/*
 * Codes and decodes an LZSS stream whose literals and match lengths share one adaptive Huffman
 * tree. Encode finds matches with binary search trees over a ring of the last 4096 bytes, while
 * Decode only copies from an identical ring. Both sides start from the same tree and the same
 * space-filled window and call Update after each symbol, so any change to one side must be
 * mirrored in the other. The tables are allocated at the start of a run and released at its end.
 */
#include "foundation/archive/LZH.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lzh_tables {

// Code lengths of the upper six bits of a match position; the codes are
// canonical, so both coding tables follow from these counts.
const uint8_t* PositionLengths() {
    static const auto lens = [] {
        static uint8_t l[64];
        // counts[len] is the number of codes of len bits. They add up to 64, and their shares of
        // the byte range fill it exactly: 32 + 48 + 64 + 48 + 48 + 16 = 256. Shorter codes go to
        // smaller values, that is, to nearer matches.
        const int counts[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        int k = 0;
        for (int len = 3; len <= 8; ++len)
            for (int i = 0; i < counts[len]; ++i) l[k++] = static_cast<uint8_t>(len);
        return l;
    }();
    return lens;
}

struct Codes {
    uint8_t code[64];      // 8-bit code of each upper-bits value, left-aligned
    uint8_t decCode[256];  // upper-bits value for each leading byte
    uint8_t decLen[256];   // its code length
    Codes() {
        const uint8_t* len = PositionLengths();
        unsigned c = 0;
        for (int i = 0; i < 64; ++i) {
            code[i] = static_cast<uint8_t>(c);
            // A code of len bits owns every byte that begins with it: value 0 with 3 bits owns 0
            // to 31, value 1 with 4 bits owns 32 to 47.
            unsigned span = 1u << (8 - len[i]);
            for (unsigned j = 0; j < span; ++j) {
                decCode[c + j] = static_cast<uint8_t>(i);
                decLen[c + j] = len[i];
            }
            c += span;
        }
    }
};

const Codes& Get() {
    static const Codes codes;
    return codes;
}

} // namespace lzh_tables

void TLZH::Allocate() {
    try {
        // The F - 1 extra bytes repeat the start of the ring, so a string of F bytes can be
        // compared without wrapping. rson_ has 256 further entries for the tree roots, and prnt_
        // has N_CHAR further entries for the leaves.
        text_.assign(N + F - 1, 0);
        lson_.assign(N + 1, 0);
        dad_.assign(N + 1, 0);
        rson_.assign(N + 257, 0);
        freq_.assign(T + 1, 0);
        prnt_.assign(T + N_CHAR, 0);
        son_.assign(T, 0);
    } catch (const std::bad_alloc&) {
        throw ElzhException("LZH : Cannot get memory for dictionary tables");
    }
}

void TLZH::Release() {
    text_ = {};
    lson_ = {};
    dad_ = {};
    rson_ = {};
    freq_ = {};
    prnt_ = {};
    son_ = {};
}

// Builds the first tree with every symbol counted once. Nodes are kept in order of rising
// frequency, siblings are adjacent with the first at an even index, and a son_ value of T or more
// is a leaf for symbol value - T.
void TLZH::StartHuff() {
    for (int i = 0; i < N_CHAR; ++i) {
        freq_[i] = 1;
        son_[i] = static_cast<int16_t>(i + T);
        prnt_[i + T] = static_cast<int16_t>(i);
    }
    int i = 0, j = N_CHAR;
    while (j <= R) {
        freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
        son_[j] = static_cast<int16_t>(i);
        prnt_[i] = prnt_[i + 1] = static_cast<int16_t>(j);
        i += 2;
        ++j;
    }
    // A sentinel above any real count stops the search in Update; the zero parent of the root ends
    // its climb.
    freq_[T] = 0xFFFF;
    prnt_[R] = 0;
}

// Halves the counts and rebuilds the tree. Leaves are first packed to the front, rounding up so
// that no count falls to 0 (5 becomes 3, 1 stays 1); then each pair is joined and its parent
// inserted where the order by frequency holds. Parent links come last, because the insertions move
// nodes.
void TLZH::Reconst() {
    int j = 0;
    for (int i = 0; i < T; ++i) {
        if (son_[i] >= T) {
            freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
            son_[j] = son_[i];
            ++j;
        }
    }
    for (int i = 0, k; j < T; i += 2, ++j) {
        unsigned f = freq_[i] + freq_[i + 1];
        freq_[j] = static_cast<uint16_t>(f);
        for (k = j - 1; f < freq_[k]; --k) {
        }
        ++k;
        std::memmove(&freq_[k + 1], &freq_[k], (j - k) * sizeof(uint16_t));
        freq_[k] = static_cast<uint16_t>(f);
        std::memmove(&son_[k + 1], &son_[k], (j - k) * sizeof(int16_t));
        son_[k] = static_cast<int16_t>(i);
    }
    for (int i = 0; i < T; ++i) {
        int k = son_[i];
        if (k >= T)
            prnt_[k] = static_cast<int16_t>(i);
        else
            prnt_[k] = prnt_[k + 1] = static_cast<int16_t>(i);
    }
}

// Adds one to each node from the leaf to the root. A node that outgrows its neighbours changes
// places with the last one of smaller count, which keeps the order: raising the first of 3, 3, 3,
// 5 gives 3, 3, 4, 5.
void TLZH::Update(int c) {
    if (freq_[R] == MAX_FREQ) Reconst();
    c = prnt_[c + T];
    do {
        unsigned k = ++freq_[c];
        int l = c + 1;
        if (k > freq_[l]) {
            while (k > freq_[++l]) {
            }
            --l;
            freq_[c] = freq_[l];
            freq_[l] = static_cast<uint16_t>(k);
            int i = son_[c];
            prnt_[i] = static_cast<int16_t>(l);
            if (i < T) prnt_[i + 1] = static_cast<int16_t>(l);
            int j = son_[l];
            son_[l] = static_cast<int16_t>(i);
            prnt_[j] = static_cast<int16_t>(c);
            if (j < T) prnt_[j + 1] = static_cast<int16_t>(c);
            son_[c] = static_cast<int16_t>(j);
            c = l;
        }
    } while ((c = prnt_[c]) != 0);
}

void TLZH::InitTree() {
    for (int i = N + 1; i <= N + 256; ++i) rson_[i] = NIL;
    for (int i = 0; i < N; ++i) dad_[i] = NIL;
}

// Adds the string at r to the tree for its first byte and, on the way down, notes the longest
// match and, among equals, the nearest. matchPosition_ is the distance minus one.
void TLZH::InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &text_[r];
    int p = N + 1 + key[0];
    rson_[r] = lson_[r] = NIL;
    matchLength_ = 0;
    for (;;) {
        if (cmp >= 0) {
            if (rson_[p] != NIL) {
                p = rson_[p];
            } else {
                rson_[p] = static_cast<int16_t>(r);
                dad_[r] = static_cast<int16_t>(p);
                return;
            }
        } else {
            if (lson_[p] != NIL) {
                p = lson_[p];
            } else {
                lson_[p] = static_cast<int16_t>(r);
                dad_[r] = static_cast<int16_t>(p);
                return;
            }
        }
        int i;
        for (i = 1; i < F; ++i)
            if ((cmp = key[i] - text_[p + i]) != 0) break;
        if (i > THRESHOLD) {
            if (i > matchLength_) {
                matchPosition_ = ((r - p) & (N - 1)) - 1;
                if ((matchLength_ = i) >= F) break;
            }
            if (i == matchLength_) {
                int c = ((r - p) & (N - 1)) - 1;
                if (c < matchPosition_) matchPosition_ = c;
            }
        }
    }
    // All F bytes agree, so r takes over the node of the older p, being the nearer copy. NIL
    // equals N, so links of missing children land harmlessly in the spare entry dad_[N].
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = static_cast<int16_t>(r);
    dad_[rson_[p]] = static_cast<int16_t>(r);
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = static_cast<int16_t>(r);
    else
        lson_[dad_[p]] = static_cast<int16_t>(r);
    dad_[p] = NIL;
}

void TLZH::DeleteNode(int p) {
    if (dad_[p] == NIL) return;
    int q;
    if (rson_[p] == NIL) {
        q = lson_[p];
    } else if (lson_[p] == NIL) {
        q = rson_[p];
    } else {
        q = lson_[p];
        // With two children, the replacement is the largest node of the left subtree, which keeps
        // the tree sorted.
        if (rson_[q] != NIL) {
            do {
                q = rson_[q];
            } while (rson_[q] != NIL);
            rson_[dad_[q]] = lson_[q];
            dad_[lson_[q]] = dad_[q];
            lson_[q] = lson_[p];
            dad_[lson_[p]] = static_cast<int16_t>(q);
        }
        rson_[q] = rson_[p];
        dad_[rson_[p]] = static_cast<int16_t>(q);
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = static_cast<int16_t>(q);
    else
        lson_[dad_[p]] = static_cast<int16_t>(q);
    dad_[p] = NIL;
}

// Appends the top l bits of c, which must be left-aligned in 16 bits. Fewer than 8 bits are
// pending between calls: with 5 pending, a 13-bit code makes 18, so two bytes go out and 2 bits
// stay.
void TLZH::PutCode(int l, unsigned c, const TWriter& w) {
    putBuf_ = static_cast<uint16_t>(putBuf_ | (c >> putLen_));
    if ((putLen_ += l) >= 8) {
        w(static_cast<uint8_t>(putBuf_ >> 8));
        if ((putLen_ -= 8) >= 8) {
            w(static_cast<uint8_t>(putBuf_));
            putLen_ -= 8;
            putBuf_ = static_cast<uint16_t>(c << (l - putLen_));
        } else {
            putBuf_ = static_cast<uint16_t>(putBuf_ << 8);
        }
    }
}

void TLZH::EncodeChar(unsigned c, const TWriter& w) {
    unsigned i = 0;
    int j = 0;
    int k = prnt_[c + T];
    // Walk from the leaf to the root, collecting the code from its last bit.
    do {
        i >>= 1;
        if (k & 1) i += 0x8000;
        ++j;
    } while ((k = prnt_[k]) != R);
    PutCode(j, i, w);
    // The tree changes only after the code is out, since the decoder must read this symbol with
    // the old tree.
    Update(static_cast<int>(c));
}

// Position 200 splits into 3 and 8: a 4-bit table code for the upper part, then 6 plain bits.
void TLZH::EncodePosition(unsigned c, const TWriter& w) {
    unsigned i = c >> 6;
    PutCode(lzh_tables::PositionLengths()[i], unsigned(lzh_tables::Get().code[i]) << 8, w);
    PutCode(6, (c & 0x3F) << 10, w);
}

int64_t TLZH::Encode(int64_t& InputCount, const TWriter& Writer, const TReader& Reader) {
    Allocate();
    StartHuff();
    InitTree();
    putBuf_ = 0;
    putLen_ = 0;
    int64_t count = 0;
    int s = 0, r = N - F;
    std::fill(text_.begin(), text_.begin() + r, ' ');
    int len = 0;
    uint8_t c = 0;
    for (; len < F && Reader(c) == 1; ++len) text_[r + len] = c;
    count = len;
    if (len > 0) {
        // Enters the strings that start in the space fill, so that leading spaces can match at
        // once.
        for (int i = 1; i <= F; ++i) InsertNode(r - i);
        InsertNode(r);
        do {
            if (matchLength_ > len) matchLength_ = len;
            if (matchLength_ <= THRESHOLD) {
                // Matches of one or two bytes are sent as a literal, and the window then moves by
                // one byte only.
                matchLength_ = 1;
                EncodeChar(text_[r], Writer);
            } else {
                // Lengths 3 to 60 become symbols 256 to 313, just above the literals.
                EncodeChar(static_cast<unsigned>(255 - THRESHOLD + matchLength_), Writer);
                EncodePosition(static_cast<unsigned>(matchPosition_), Writer);
            }
            int last = matchLength_;
            int i = 0;
            for (; i < last && Reader(c) == 1; ++i) {
                ++count;
                DeleteNode(s);
                text_[s] = c;
                if (s < F - 1) text_[s + N] = c;
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            // When the input ends inside a match, the window still moves on, but the lookahead
            // shrinks until len reaches 0.
            while (i++ < last) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        if (putLen_) Writer(static_cast<uint8_t>(putBuf_ >> 8));
    }
    Release();
    InputCount = count;
    return count;
}

// Leaves at least 9 bits in getBuf_, enough for either GetBit or GetByte.
void TLZH::FillBits(const TReader& r) {
    while (getLen_ <= 8) {
        uint8_t b = 0;
        if (inputEnded_ || r(b) != 1) {
            inputEnded_ = true;
            b = 0;
            phantomBits_ += 8;
        }
        getBuf_ = static_cast<uint16_t>(getBuf_ | (unsigned(b) << (8 - getLen_)));
        getLen_ += 8;
    }
}

int TLZH::GetBit(const TReader& r) {
    FillBits(r);
    int bit = getBuf_ >> 15;
    getBuf_ = static_cast<uint16_t>(getBuf_ << 1);
    --getLen_;
    return bit;
}

int TLZH::GetByte(const TReader& r) {
    FillBits(r);
    int byte = getBuf_ >> 8;
    getBuf_ = static_cast<uint16_t>(getBuf_ << 8);
    getLen_ -= 8;
    return byte;
}

void TLZH::Decode(int64_t OutputCount, const TWriter& Writer, const TReader& Reader) {
    if (OutputCount <= 0) return;
    Allocate();
    StartHuff();
    getBuf_ = 0;
    getLen_ = 0;
    inputEnded_ = false;
    phantomBits_ = 0;
    int r = N - F;
    std::fill(text_.begin(), text_.begin() + r, ' ');
    const auto& codes = lzh_tables::Get();
    for (int64_t count = 0; count < OutputCount;) {
        // Past the end the input reads as zero bits; once far more of them
        // have been used than any padding explains, the rest is noise.
        if (phantomBits_ - getLen_ > 64) break;
        int c = son_[R];
        while (c < T) c = son_[c + GetBit(Reader)];
        c -= T;
        Update(c);
        if (c < 256) {
            Writer(static_cast<uint8_t>(c));
            text_[r++] = static_cast<uint8_t>(c);
            r &= N - 1;
            ++count;
        } else {
            int i = GetByte(Reader);
            int upper = codes.decCode[i] << 6;
            // The byte just read holds the code and the first of the 6 plain bits, so len + 6 - 8
            // bits are still to come.
            int j = codes.decLen[i] - 2;
            while (j--) i = (i << 1) + GetBit(Reader);
            int position = upper | (i & 0x3F);
            int from = (r - position - 1) & (N - 1);
            int n = c - 255 + THRESHOLD;
            // Copying bytewise lets a match overlap its own output and repeat it.
            for (int k = 0; k < n; ++k) {
                uint8_t b = text_[(from + k) & (N - 1)];
                Writer(b);
                text_[r++] = b;
                r &= N - 1;
                ++count;
            }
        }
    }
    Release();
}
