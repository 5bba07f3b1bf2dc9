// The recording's PNG writer: bands coded once while they do not change, with a small deflate coder of
// our own (dynamic Huffman codes, repeats at a distance of one pixel).
#include "video/frame_png_encoder.h"

#include "base/png_writer.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <libdeflate.h>
#include <queue>

namespace pxh {

namespace {

constexpr std::size_t MinRepeat = 4;
constexpr std::size_t MaxRepeat = 258;
// Repeats look one pixel (three bytes) back: flat areas and runs of zeros left by the row filter.
constexpr std::size_t RepeatDistance = 3;
constexpr int DistanceSymbol = 2; // deflate's code of distance 3, no extra bits
constexpr int LitLenSymbols = 286;
constexpr int EndOfBlock = 256;

// Deflate's length symbols for every repeat length.
struct TLengthCodes {
    std::array<std::uint16_t, MaxRepeat + 1> Symbol{};
    std::array<std::uint8_t, MaxRepeat + 1> ExtraBits{};
    std::array<std::uint16_t, MaxRepeat + 1> Extra{};
    TLengthCodes() {
        constexpr std::uint16_t base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        constexpr std::uint8_t extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int code = 0;
        for (std::size_t length = 3; length <= MaxRepeat; ++length) {
            while (code + 1 < 29 && base[code + 1] <= length)
                ++code;
            Symbol[length] = std::uint16_t(257 + code);
            ExtraBits[length] = extra[code];
            Extra[length] = std::uint16_t(length - base[code]);
        }
    }
};

const TLengthCodes& LengthCodes() {
    static const TLengthCodes codes;
    return codes;
}

// Deflate's bit order: the first bit in the lowest bit of each byte. Writes into room the caller made.
class TBitWriter {
public:
    explicit TBitWriter(std::uint8_t* AOut)
        : FOut(AOut) {}
    void Put(std::uint32_t AValue, int ABits) {
        FBuffer |= std::uint64_t(AValue) << FCount;
        FCount += ABits;
        if (FCount >= 32) {
            qToLittleEndian<std::uint32_t>(std::uint32_t(FBuffer), FOut);
            FOut += 4;
            FBuffer >>= 32;
            FCount -= 32;
        }
    }
    // Pads with zero bits to the next byte; answers where the writing ended.
    std::uint8_t* Align() {
        for (; FCount > 0; FCount -= 8) {
            *FOut++ = std::uint8_t(FBuffer);
            FBuffer >>= 8;
        }
        FBuffer = 0;
        FCount = 0;
        return FOut;
    }

private:
    std::uint8_t* FOut;
    std::uint64_t FBuffer = 0;
    int FCount = 0;
};

// Huffman code lengths for AFreq, none longer than AMaxBits; at least two symbols get a code, so the code
// is always complete.
void BuildLengths(const std::uint32_t* AFreq, int ACount, int AMaxBits, std::uint8_t* ALengths) {
    std::vector<std::uint32_t> freq(AFreq, AFreq + ACount);
    int used = int(std::count_if(freq.begin(), freq.end(), [](std::uint32_t AValue) { return AValue > 0; }));
    for (int symbol = 0; used < 2 && symbol < ACount; ++symbol)
        if (freq[symbol] == 0) {
            freq[symbol] = 1;
            ++used;
        }
    std::vector<int> symbols;
    for (int symbol = 0; symbol < ACount; ++symbol)
        if (freq[symbol] > 0)
            symbols.push_back(symbol);
    const int leaves = int(symbols.size());
    std::vector<std::uint64_t> weight(std::size_t(leaves) * 2);
    std::vector<int> parent(std::size_t(leaves) * 2, -1);
    std::vector<int> depth(std::size_t(leaves) * 2, 0);
    for (;;) {
        using TItem = std::pair<std::uint64_t, int>;
        std::priority_queue<TItem, std::vector<TItem>, std::greater<>> queue;
        for (int leaf = 0; leaf < leaves; ++leaf) {
            weight[std::size_t(leaf)] = freq[std::size_t(symbols[std::size_t(leaf)])];
            queue.emplace(weight[std::size_t(leaf)], leaf);
        }
        int next = leaves;
        while (queue.size() > 1) {
            const TItem first = queue.top();
            queue.pop();
            const TItem second = queue.top();
            queue.pop();
            weight[std::size_t(next)] = first.first + second.first;
            parent[std::size_t(first.second)] = next;
            parent[std::size_t(second.second)] = next;
            queue.emplace(weight[std::size_t(next)], next);
            ++next;
        }
        // Parents come after their children: depths from the root down.
        const int root = next - 1;
        depth[std::size_t(root)] = 0;
        int longest = 0;
        for (int node = root - 1; node >= 0; --node) {
            depth[std::size_t(node)] = depth[std::size_t(parent[std::size_t(node)])] + 1;
            if (node < leaves)
                longest = std::max(longest, depth[std::size_t(node)]);
        }
        if (longest <= AMaxBits)
            break;
        // Too deep: flatter weights until it fits (all equal gives the shallowest tree).
        for (std::uint32_t& value : freq)
            if (value > 0)
                value = (value + 1) / 2;
    }
    std::fill(ALengths, ALengths + ACount, std::uint8_t(0));
    for (int leaf = 0; leaf < leaves; ++leaf)
        ALengths[symbols[std::size_t(leaf)]] = std::uint8_t(depth[std::size_t(leaf)]);
}

// Canonical codes for ALengths, bit-reversed for the writer.
void BuildCodes(const std::uint8_t* ALengths, int ACount, std::uint16_t* ACodes) {
    std::array<int, 16> count{};
    for (int symbol = 0; symbol < ACount; ++symbol)
        ++count[ALengths[symbol]];
    count[0] = 0;
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + std::uint32_t(count[std::size_t(bits - 1)])) << 1;
        next[std::size_t(bits)] = code;
    }
    for (int symbol = 0; symbol < ACount; ++symbol) {
        const int length = ALengths[symbol];
        if (length == 0) {
            ACodes[symbol] = 0;
            continue;
        }
        std::uint32_t value = next[std::size_t(length)]++, reversed = 0;
        for (int bit = 0; bit < length; ++bit) {
            reversed = (reversed << 1) | (value & 1);
            value >>= 1;
        }
        ACodes[symbol] = std::uint16_t(reversed);
    }
}

} // namespace

void FilterRowsUp(const QImage& AImage, std::uint8_t* AOut) {
    const int width = AImage.width();
    for (int y = 0; y < AImage.height(); ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(AImage.constScanLine(y));
        std::uint8_t* out = AOut + std::size_t(y) * (std::size_t(width) * 3 + 1);
        *out++ = 2;
        if (y == 0) {
            for (int x = 0; x < width; ++x, out += 3) {
                const std::uint32_t pixel = source[x];
                out[0] = std::uint8_t(pixel >> 16);
                out[1] = std::uint8_t(pixel >> 8);
                out[2] = std::uint8_t(pixel);
            }
            continue;
        }
        const auto* up = reinterpret_cast<const std::uint32_t*>(AImage.constScanLine(y - 1));
        for (int x = 0; x < width; ++x, out += 3) {
            // The four bytes' differences at once, each without borrowing from its neighbour.
            const std::uint32_t pixel = source[x], above = up[x];
            const std::uint32_t difference =
                ((pixel | 0x80808080u) - (above & 0x7F7F7F7Fu)) ^ ((pixel ^ ~above) & 0x80808080u);
            out[0] = std::uint8_t(difference >> 16);
            out[1] = std::uint8_t(difference >> 8);
            out[2] = std::uint8_t(difference);
        }
    }
}

void TFramePngEncoder::CodeBand(const std::uint8_t* AData, std::size_t ASize,
                                std::vector<std::uint8_t>& AOut) {
    const TLengthCodes& lengths = LengthCodes();
    // A byte as itself, a repeat as 256 + its length. Repeats stay inside the band: the band's code must not
    // depend on the bytes before it, or it could not be copied into the next frame.
    FSymbols.resize(ASize);
    std::uint16_t* symbol = FSymbols.data();
    std::array<std::uint32_t, LitLenSymbols> freq{};
    std::size_t at = 0;
    while (at < ASize) {
        if (at >= RepeatDistance) {
            const std::size_t limit = std::min(MaxRepeat, ASize - at);
            std::size_t length = 0;
            while (length < limit && AData[at + length] == AData[at + length - RepeatDistance])
                ++length;
            if (length >= MinRepeat) {
                *symbol++ = std::uint16_t(256 + length);
                ++freq[lengths.Symbol[length]];
                at += length;
                continue;
            }
        }
        *symbol++ = AData[at];
        ++freq[AData[at]];
        ++at;
    }
    const std::uint16_t* const symbolsEnd = symbol;
    freq[EndOfBlock] = 1;

    std::array<std::uint8_t, LitLenSymbols> litLengths{};
    BuildLengths(freq.data(), LitLenSymbols, 15, litLengths.data());
    std::array<std::uint16_t, LitLenSymbols> litCodes{};
    BuildCodes(litLengths.data(), LitLenSymbols, litCodes.data());
    // Two distance codes of one bit keep the code complete; only distance 3 is used.
    constexpr int distanceCount = DistanceSymbol + 1;
    const std::array<std::uint8_t, distanceCount> distLengths{1, 0, 1};
    std::array<std::uint16_t, distanceCount> distCodes{};
    BuildCodes(distLengths.data(), distanceCount, distCodes.data());

    // The code lengths of both codes as one sequence, with deflate's runs (16: repeat the last 3-6 times,
    // 17: 3-10 zeros, 18: 11-138 zeros).
    int litCount = LitLenSymbols;
    while (litCount > 257 && litLengths[std::size_t(litCount - 1)] == 0)
        --litCount;
    std::vector<std::uint8_t> sequence(litLengths.begin(), litLengths.begin() + litCount);
    sequence.insert(sequence.end(), distLengths.begin(), distLengths.end());
    struct TLengthRun {
        std::uint8_t Symbol, Extra;
    };
    std::vector<TLengthRun> runs;
    std::array<std::uint32_t, 19> runFreq{};
    for (std::size_t i = 0; i < sequence.size();) {
        const std::uint8_t value = sequence[i];
        std::size_t same = 1;
        while (i + same < sequence.size() && sequence[i + same] == value)
            ++same;
        std::size_t left = same;
        if (value == 0) {
            while (left >= 11) {
                const std::size_t take = std::min<std::size_t>(left, 138);
                runs.push_back({18, std::uint8_t(take - 11)});
                left -= take;
            }
            if (left >= 3) {
                runs.push_back({17, std::uint8_t(left - 3)});
                left = 0;
            }
        } else {
            runs.push_back({value, 0});
            --left;
            while (left >= 3) {
                const std::size_t take = std::min<std::size_t>(left, 6);
                runs.push_back({16, std::uint8_t(take - 3)});
                left -= take;
            }
        }
        for (; left > 0; --left)
            runs.push_back({value, 0});
        i += same;
    }
    for (const TLengthRun& run : runs)
        ++runFreq[run.Symbol];
    std::array<std::uint8_t, 19> runLengths{};
    BuildLengths(runFreq.data(), 19, 7, runLengths.data());
    std::array<std::uint16_t, 19> runCodes{};
    BuildCodes(runLengths.data(), 19, runCodes.data());
    constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int orderCount = 19;
    while (orderCount > 4 && runLengths[order[orderCount - 1]] == 0)
        --orderCount;

    // Room for the worst case: every byte a literal of 15 bits, the code lengths and the block's ends.
    const std::size_t start = AOut.size();
    AOut.resize(start + ASize * 15 / 8 + 1024);
    TBitWriter bits(AOut.data() + start);
    bits.Put(0, 1); // not the last block: the bands are joined
    bits.Put(2, 2); // dynamic Huffman codes
    bits.Put(std::uint32_t(litCount - 257), 5);
    bits.Put(std::uint32_t(distanceCount - 1), 5);
    bits.Put(std::uint32_t(orderCount - 4), 4);
    for (int i = 0; i < orderCount; ++i)
        bits.Put(runLengths[order[i]], 3);
    constexpr int runExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (const TLengthRun& run : runs) {
        bits.Put(runCodes[run.Symbol], runLengths[run.Symbol]);
        if (runExtraBits[run.Symbol] > 0)
            bits.Put(run.Extra, runExtraBits[run.Symbol]);
    }
    for (const std::uint16_t* next = FSymbols.data(); next != symbolsEnd; ++next) {
        if (*next < 256) {
            bits.Put(litCodes[*next], litLengths[*next]);
            continue;
        }
        const std::size_t length = *next - 256u;
        const int code = lengths.Symbol[length];
        bits.Put(litCodes[std::size_t(code)], litLengths[std::size_t(code)]);
        if (lengths.ExtraBits[length] > 0)
            bits.Put(lengths.Extra[length], lengths.ExtraBits[length]);
        bits.Put(distCodes[DistanceSymbol], distLengths[DistanceSymbol]);
    }
    bits.Put(litCodes[EndOfBlock], litLengths[EndOfBlock]);
    // An empty stored block ends the band on a byte, where the next band's code can begin.
    bits.Put(0, 3);
    std::uint8_t* end = bits.Align();
    for (const std::uint8_t byte : {0x00, 0x00, 0xFF, 0xFF})
        *end++ = byte;
    AOut.resize(std::size_t(end - AOut.data()));
}

namespace {

// A band as stored blocks, byte-aligned like a coded one.
void StoreBand(const std::uint8_t* AData, std::size_t ASize, std::vector<std::uint8_t>& AOut) {
    for (std::size_t at = 0; at < ASize;) {
        const std::size_t take = std::min<std::size_t>(ASize - at, 0xFFFF);
        // Not the last block, stored: three zero bits, padded to the byte.
        AOut.push_back(0x00);
        const std::uint16_t length = std::uint16_t(take);
        for (const std::uint16_t half : {length, std::uint16_t(~length)}) {
            AOut.push_back(std::uint8_t(half));
            AOut.push_back(std::uint8_t(half >> 8));
        }
        AOut.insert(AOut.end(), AData + at, AData + at + take);
        at += take;
    }
}

} // namespace

QByteArray TFramePngEncoder::Encode(const QImage& AImage, bool AQuick) {
    const QImage image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t rowBytes = std::size_t(width) * 3 + 1;
    const int bands = (height + BandRows - 1) / BandRows;
    if (image.size() != FSize || int(FBandCode.size()) != bands) {
        FSize = image.size();
        FPreviousRaw.clear();
        FBandCode.assign(std::size_t(bands), {});
        FBandStored.assign(std::size_t(bands), false);
    }
    FRaw.resize(rowBytes * std::size_t(height));
    FilterRowsUp(image, FRaw.data());
    const bool comparable = FPreviousRaw.size() == FRaw.size();
    FReusedBands = 0;
    try {
        for (int band = 0; band < bands; ++band) {
            const std::size_t offset = std::size_t(band) * BandRows * rowBytes;
            const std::size_t size = std::size_t(std::min(BandRows, height - band * BandRows)) * rowBytes;
            const bool same =
                comparable && std::memcmp(FRaw.data() + offset, FPreviousRaw.data() + offset, size) == 0;
            if (same && (AQuick || !FBandStored[std::size_t(band)])) {
                ++FReusedBands;
                continue;
            }
            FBandCode[std::size_t(band)].clear();
            if (AQuick)
                StoreBand(FRaw.data() + offset, size, FBandCode[std::size_t(band)]);
            else
                CodeBand(FRaw.data() + offset, size, FBandCode[std::size_t(band)]);
            FBandStored[std::size_t(band)] = AQuick;
        }
    } catch (...) {
        // Band codes and the kept rows would no longer belong to one frame.
        FPreviousRaw.clear();
        throw;
    }
    std::swap(FRaw, FPreviousRaw);

    std::size_t idatSize = 2 + 2 + 4;
    for (const auto& code : FBandCode)
        idatSize += code.size();
    std::vector<std::uint8_t> idat;
    idat.reserve(idatSize);
    // zlib: deflate with a 32 KiB window, fastest; the header's check bits make 0x7801 a multiple of 31.
    idat.push_back(0x78);
    idat.push_back(0x01);
    for (const auto& code : FBandCode)
        idat.insert(idat.end(), code.begin(), code.end());
    // The last block: empty, fixed codes.
    idat.push_back(0x03);
    idat.push_back(0x00);
    std::uint8_t adler[4];
    qToBigEndian<std::uint32_t>(libdeflate_adler32(1, FPreviousRaw.data(), FPreviousRaw.size()), adler);
    idat.insert(idat.end(), adler, adler + 4);

    QByteArray out;
    out.reserve(qsizetype(8 + 25 + 12 + idat.size() + 12));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t header[13] = {};
    qToBigEndian<std::uint32_t>(std::uint32_t(width), header);
    qToBigEndian<std::uint32_t>(std::uint32_t(height), header + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    AppendPngChunk(out, "IHDR", header, sizeof header);
    AppendPngChunk(out, "IDAT", idat.data(), idat.size());
    AppendPngChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace pxh
