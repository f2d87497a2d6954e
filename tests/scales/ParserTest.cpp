/*
 * Checks the way from raw scale bytes to a weight. TBalanca reads a frame by configured positions,
 * keeps the last good weight when a frame is rejected and decides whether the weight is stable; it
 * also cuts fixed-length frames out of network reads. The number helpers accept and format weight
 * texts, and PacketSplitter cuts a stream by start and stop strings and emits a signal for each
 * packet. TBalanca and the splitter keep state between calls, so the order of the feeds in a test
 * is part of what it checks.
 */
#include "scales/Balanca.h"
#include "scales/PacketSplitter.h"
#include "scales/WeightText.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qelta::scales;

namespace {

// A scale configured by positions: "[S012345]" = marker at 2, six digits at 3, 3 decimals.
TBalanca balancaGenerica() {
    // Positions count from 1. In "[S012345]" the field at 3 with length 6 is 012345, and three
    // decimals make it 12.345.
    TBalanca b;
    b.PosicaoCaracterEstabilizacao = 2;
    b.CaracterPesoEstavel = QStringLiteral("S");
    b.PosicaoInicioPeso = 3;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    return b;
}

} // namespace

// One frame and the state expected after it. A rejected frame must leave the 1.000 stable reading
// made before it, so weight and stable then describe that reading.
struct FrameCase {
    const char* name;
    const char* frame;
    bool accepted;
    double weight; // after the frame (the previous weight when rejected)
    bool stable;
};

class GenericFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(GenericFrameTest, ReadsWeightAndStabilityOrKeepsThePrevious) {
    const FrameCase& c = GetParam();
    TBalanca b = balancaGenerica();
    // A known good weight comes first; otherwise a rejected frame that cleared the weight would
    // look the same as one that kept it.
    b.processarString(QStringLiteral("[S001000]")); // 1.000 kg stable before the case
    ASSERT_TRUE(b.StringProcessada());
    b.processarString(QString::fromLatin1(c.frame));
    EXPECT_EQ(b.StringProcessada(), c.accepted);
    EXPECT_DOUBLE_EQ(b.Peso(), c.weight);
    EXPECT_EQ(b.PesoEstavel(), c.stable);
}

// Digits are scaled by the configured decimals whatever the point says: " 12.34" is read as 1234
// and gives 1.234. Blanks around the digits are accepted, blanks between them are not. CR and LF
// are dropped before positions are counted, so "[S01\r\n2345]" reads as 12.345. A blank field is
// rejected and does not count as zero.
INSTANTIATE_TEST_SUITE_P(Frames, GenericFrameTest,
                         ::testing::Values(FrameCase{"Stable", "[S012345]", true, 12.345, true},
                                           FrameCase{"Unstable", "[U012345]", true, 12.345, false},
                                           FrameCase{"PointAndBlanks", "[S 12.34]", true, 1.234, true},
                                           FrameCase{"TrailingBlanks", "[S1234  ]", true, 1.234, true},
                                           FrameCase{"BlankBetweenDigits", "[S12 345]", false, 1.0, true},
                                           FrameCase{"BlankAfterThePoint", "[S1. 345]", false, 1.0, true},
                                           FrameCase{"CrLfIgnored", "[S01\r\n2345]", true, 12.345, true},
                                           FrameCase{"Negative", "[S-01234]", false, 1.0, true},
                                           FrameCase{"Overflow", "[S------]", false, 1.0, true},
                                           FrameCase{"Letters", "[SOL ERR]", false, 1.0, true},
                                           FrameCase{"Empty", "", false, 1.0, true},
                                           FrameCase{"BlankField", "[S      ]", false, 1.0, true},
                                           FrameCase{"Truncated", "[S01", false, 1.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Balanca, FixedLengthRejectsOtherLengthsAndKeepsTheWeight) {
    TBalanca b = balancaGenerica();
    b.TamanhoBuffer = 18;
    const QString bom = QStringLiteral("[S012345]").leftJustified(18, u' ');
    b.processarString(bom);
    ASSERT_TRUE(b.StringProcessada());
    // The content is readable and would give 99.999, but 17 characters are not the 18 configured,
    // so the frame is refused and 12.345 stays.
    b.processarString(QStringLiteral("[S099999]").leftJustified(17, u' '));
    EXPECT_FALSE(b.StringProcessada());
    EXPECT_DOUBLE_EQ(b.Peso(), 12.345);
}

TEST(Balanca, WithoutMarkerStableAfterTheConfiguredRepeats) {
    TBalanca b = balancaGenerica();
    // With the marker switched off, the U in the frames no longer means unstable; only repeated
    // equal weights count.
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 3;
    QVector<bool> estavel;
    for (int i = 0; i < 5; ++i) {
        b.processarString(QStringLiteral("[U005000]"));
        estavel << b.PesoEstavel();
    }
    // The first reading sets the weight and the next three confirm it, so a count of 3 makes the
    // fourth reading the first stable one.
    EXPECT_EQ(estavel, (QVector<bool>{false, false, false, true, true}));
    // A change of 0.001 is enough to start the count again.
    b.processarString(QStringLiteral("[U005001]"));
    EXPECT_FALSE(b.PesoEstavel());

    b.QuantidadeVerificacoesPeso = 0; // never stable without a count
    for (int i = 0; i < 5; ++i)
        b.processarString(QStringLiteral("[U005001]"));
    EXPECT_FALSE(b.PesoEstavel());
}

TEST(Balanca, RequestModeEveryAcceptedWeightIsStable) {
    TBalanca b = balancaGenerica();
    // The frame carries U and the marker is still switched on, yet the weight is stable: this mode
    // takes precedence over the marker.
    b.UtilizaProtocoloPrt1 = true;
    b.processarString(QStringLiteral("[U002500]"));
    EXPECT_TRUE(b.PesoEstavel());
    EXPECT_DOUBLE_EQ(b.Peso(), 2.5);
}

TEST(Balanca, NetworkFramingAcrossReads) {
    TBalanca b;
    // The length of 8 does not include the start character, which is also left out of the returned
    // text: "[S012345]" comes back as "S012345]".
    b.TamanhoBuffer = 8;
    b.CaracterInicioString = '[';
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("xx[S01")), QString());
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("2345][S0")), QStringLiteral("S012345]"));
    // Two frames are complete after this read, but each call returns one. The other stays buffered
    // until the next call, which may bring no new data.
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("06000][S007000]")), QStringLiteral("S006000]"));
    EXPECT_EQ(b.geraStringLeitura(QString()), QStringLiteral("S007000]"));
    EXPECT_EQ(b.geraStringLeitura(QString()), QString());
}

TEST(Balanca, NetworkGarbageNeverGrowsTheBuffer) {
    TBalanca b; // frame length 25 when not configured
    b.CaracterInicioString = 2;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(b.geraStringLeitura(QStringLiteral("noise without a start character ")), QString());
    // Noise without a start character must not pile up over a long connection, so the buffer is
    // held to a fixed limit.
    EXPECT_LE(b.bufferRede().size(), TBalanca::kLimiteBuffer);
    // The stream recovers as soon as a frame arrives.
    const QString frame = QString(QChar(2)) + QStringLiteral("0123456789012345678901234");
    EXPECT_EQ(b.geraStringLeitura(frame), frame.mid(1));
}

TEST(WeightText, OnlyPlainNumbersAreWeights) {
    double v = 0;
    EXPECT_TRUE(leNumero(QStringLiteral(" 012.340 "), &v));
    EXPECT_DOUBLE_EQ(v, 12.34);
    EXPECT_TRUE(leNumero(QStringLiteral("-1.5"), &v));
    EXPECT_DOUBLE_EQ(v, -1.5);
    // Qt's own conversion would accept "inf", "nan" and "1e5", so the strict check matters: such a
    // text from a scale must not become a weight.
    for (const char* t : {"", " ", "inf", "nan", "1e5", "12,5", "1.2.3", "--1", "0x10"})
        EXPECT_FALSE(leNumero(QString::fromLatin1(t), &v)) << t;
    // The value rounds to zero, and the minus sign must go with it instead of showing "-0.000".
    EXPECT_EQ(formataPeso(-0.0001), QStringLiteral("0.000"));
    EXPECT_EQ(formataPeso(1234.5), QStringLiteral("1234.500"));
    EXPECT_EQ(formataPesoTresDigitos(12.34), QStringLiteral("012.340"));
    // The sign stands before the three padded digits and does not use up one of them.
    EXPECT_EQ(formataPesoTresDigitos(-1.5), QStringLiteral("-001.500"));
}

// The feeds are the separate reads as they arrive; the packets are what must be emitted, with
// their delimiters still included.
struct SplitCase {
    const char* name;
    const char* start;
    const char* stop;
    QList<QByteArray> feeds;
    QList<QByteArray> packets;
};

class PacketSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PacketSplitterTest, CutsPackets) {
    const SplitCase& c = GetParam();
    PacketSplitter s;
    s.setStartString(c.start);
    s.setStopString(c.stop);
    // The spy has to be connected before the first feed, as packets are emitted while feeding.
    QSignalSpy spy(&s, &PacketSplitter::packet);
    for (const QByteArray& f : c.feeds)
        s.feed(f);
    QList<QByteArray> got;
    for (const auto& args : spy)
        got << args.at(0).toByteArray();
    EXPECT_EQ(got, c.packets);
}

// The literals are split after "\x02" because a hex escape takes every hex digit that follows, so
// "\x02012" would be one escape. An unfinished packet at the end emits nothing, a second start
// discards what came before it, and with an empty start string a packet begins right after the
// previous stop.
INSTANTIATE_TEST_SUITE_P(
    Streams, PacketSplitterTest,
    ::testing::Values(SplitCase{"Whole",
                                "\x02",
                                "\x03",
                                {"\x02"
                                 "012.340E\x03"},
                                {"\x02"
                                 "012.340E\x03"}},
                      SplitCase{"SplitAcrossReads",
                                "\x02",
                                "\x03",
                                {"\x02"
                                 "01",
                                 "2.34",
                                 "0E\x03\x02"
                                 "1"},
                                {"\x02"
                                 "012.340E\x03"}},
                      SplitCase{"GarbageBefore", "[", "]", {"zz]]x[S012345]y"}, {"[S012345]"}},
                      SplitCase{"NewStartRestarts", "[", "]", {"[S01[S012345]"}, {"[S012345]"}},
                      SplitCase{"NoStartString", "", "\r", {"12.5\r13", ".0\r"}, {"12.5\r", "13.0\r"}},
                      SplitCase{"Several", "[", "]", {"[a][b]"}, {"[a]", "[b]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketSplitter, EndlessGarbageIsDropped) {
    PacketSplitter s;
    s.setStartString("[");
    s.setStopString("]");
    s.setMaxPacketSize(64);
    QSignalSpy spy(&s, &PacketSplitter::packet);
    for (int i = 0; i < 1000; ++i)
        s.feed("garbage without any delimiter ");
    // Before a start string is seen, at most one byte may be held back.
    EXPECT_LE(s.pending(), 1);
    s.feed("[S0");
    for (int i = 0; i < 100; ++i)
        s.feed("0000000000");
    // An open packet that never ends may pass the limit of 64 by no more than one feed, here 10
    // bytes.
    EXPECT_LE(s.pending(), 64 + 10);
    s.feed("[S012345]");
    // The overlong packet must not be emitted, and the splitter must still recognise the next
    // start.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), QByteArray("[S012345]"));
}
