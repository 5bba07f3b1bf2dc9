// Saving and printing the edited picture without a window: formats from names, the dialog's filters,
// proposed names, the files written, the watermark, the print placement and prints into a PDF.
#include "base/localizer.h"
#include "base/resource_images.h"
#include "base/text_ids.h"
#include "support/case_name.h"
#include "support/pdf_raster.h"
#include "support/skip.h"
#include "support/test_pictures.h"
#include "ui/picture_output.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::CaseName;

// The localized error title and a blank line; every failure message checked here begins with it,
// and a reason must follow it.
const QString ErrorTitle = LocalizedText(txtError) + QStringLiteral("\n\n");

// ---- Format from a file name ----

struct TPathCase {
    std::string Name;
    friend void PrintTo(const TPathCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QString Path;
    // Expected encoder number: 1 PNG, 2 JPEG, 3 GIF, 4 BMP, 5 TIFF, and -1 when no format is
    // recognised.
    int Format;
};

class PictureFormatForPathTest : public testing::TestWithParam<TPathCase> {};

TEST_P(PictureFormatForPathTest, ExtensionPicksTheEncoder) {
    EXPECT_EQ(PictureFormatForPath(GetParam().Path), GetParam().Format);
}

// The cases show that the extension is matched without regard to case, that only the text after
// the last dot counts, and that a dot in a folder name is never taken as the extension.
const TPathCase PathCases[] = {
    {"png", "/home/u/shot.png", 1},
    {"jpg", "/home/u/shot.jpg", 2},
    {"jpeg", "shot.jpeg", 2},
    {"gif", "shot.gif", 3},
    {"bmp", "shot.bmp", 4},
    {"tif", "shot.tif", 5},
    {"tiff", "shot.tiff", 5},
    {"upper case", "SHOT.PNG", 1},
    {"mixed case", "shot.JpEg", 2},
    {"dots in the name", "my.shot.v2.bmp", 4},
    {"no extension", "/home/u/shot", -1},
    {"unknown extension", "shot.webp", -1},
    {"extension only on the folder", "/home/u/pics.png/shot", -1},
    {"empty", "", -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, PictureFormatForPathTest, testing::ValuesIn(PathCases), CaseName());

// ---- The save dialog's filters ----

// What Qt's file dialog reads from a filter: the blank-separated patterns in its last parentheses.
QStringList QtDialogPatterns(const QString& AFilter) {
    // Anchored at the end of the filter, so only the last parenthesised group counts: "PNG
    // (*.png)" yields "*.png", and a filter without a closing group yields no patterns and shows
    // nothing.
    static const QRegularExpression last(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = last.match(AFilter);
    return match.hasMatch() ? match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
}

bool DialogShows(const QString& AFilter, const QString& AFileName) {
    // True as soon as any pattern matches the name as a wildcard, which is how the dialog decides
    // to list a file.
    for (const QString& pattern : QtDialogPatterns(AFilter))
        if (QDir::match(pattern, AFileName))
            return true;
    return false;
}

TEST(PictureSaveFilterTest, EachEntryShowsExactlyTheFilesItsFormatSaves) {
    const QStringList names = {"a.png", "a.jpg",  "a.jpeg", "a.bmp", "a.gif",
                               "a.tif", "a.tiff", "a.webp", "a"};
    const QStringList filters = PictureSaveFilters();
    ASSERT_EQ(filters.size(), 5);
    // The single filter string must be the same five entries joined by ";;", the separator Qt's
    // dialogs split on.
    EXPECT_EQ(PictureSaveFilter(), filters.join(QStringLiteral(";;")));
    // The format each filter entry saves, in the order the entries appear.
    const int formats[] = {1, 2, 4, 3, 5}; // Png, Jpeg, Bitmap, GIF, Tiff
    for (int i = 0; i < filters.size(); ++i)
        for (const QString& name : names)
            EXPECT_EQ(DialogShows(filters[i], name), PictureFormatForPath(name) == formats[i])
                << filters[i].toStdString() << " and " << name.toStdString();
}

TEST(PictureSaveFilterTest, OpenFilterShowsEveryPictureKindInItsFirstEntry) {
    const QStringList filters = PictureOpenFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 7);
    // The first entry must list every readable kind, including ".ico", and each kind must appear
    // in exactly one of the six following entries.
    for (const char* name : {"a.png", "a.jpg", "a.jpeg", "a.bmp", "a.gif", "a.tif", "a.tiff", "a.ico"}) {
        EXPECT_TRUE(DialogShows(filters[0], name)) << name;
        int entries = 0;
        for (int i = 1; i < filters.size(); ++i)
            entries += DialogShows(filters[i], name) ? 1 : 0;
        EXPECT_EQ(entries, 1) << name << " is shown by exactly one kind";
    }
    // WebP is neither readable nor saveable here, so even the catch-all entry must leave it out.
    EXPECT_FALSE(DialogShows(filters[0], "a.webp"));
}

struct TDialogStartCase {
    std::string Name;
    friend void PrintTo(const TDialogStartCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    // Format number given to SaveDialogStart, where 0 means automatic.
    int Format;
    QString Suffix;
    int SavedAs; // the format a name with that suffix is saved in
};

class SaveDialogStartTest : public testing::TestWithParam<TDialogStartCase> {};

TEST_P(SaveDialogStartTest, FilterAndSuffixAgreeWithTheFormat) {
    const TSaveDialogStart start = SaveDialogStart(GetParam().Format);
    EXPECT_EQ(start.DefaultSuffix, GetParam().Suffix);
    // The start filter must equal one of the save filters character for character, or the dialog
    // could not preselect it.
    EXPECT_TRUE(PictureSaveFilters().contains(start.NameFilter)) << start.NameFilter.toStdString();
    const QString name = QStringLiteral("shot.") + start.DefaultSuffix;
    EXPECT_TRUE(DialogShows(start.NameFilter, name));
    // The proposed suffix must lead back to a format; as the cases show, automatic (0) and an
    // unknown number (42) both fall back to PNG.
    EXPECT_EQ(PictureFormatForPath(name), GetParam().SavedAs);
}

const TDialogStartCase DialogStartCases[] = {
    {"automatic", 0, "png", 1}, {"png", 1, "png", 1},   {"jpeg", 2, "jpeg", 2},    {"gif", 3, "gif", 3},
    {"bmp", 4, "bmp", 4},       {"tiff", 5, "tiff", 5}, {"unknown", 42, "png", 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, SaveDialogStartTest, testing::ValuesIn(DialogStartCases), CaseName());

// ---- Proposed names ----

struct TNameCase {
    std::string Name;
    friend void PrintTo(const TNameCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QString Caption;
    QString Start; // the name begins with it
};

class DefaultSaveNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(DefaultSaveNameTest, NameIsSafeAndFits) {
    // A fixed moment, so the stamp at the end of the name is known exactly.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString name = DefaultSaveName(GetParam().Caption, time);
    EXPECT_TRUE(name.startsWith(GetParam().Start)) << name.toStdString();
    // The stamp joins the time parts with underscores instead of colons, which the
    // forbidden-character check below rejects.
    EXPECT_TRUE(name.endsWith(QStringLiteral("_2026-03-04_05_06_07"))) << name.toStdString();
    // The limit is counted in UTF-8 bytes, not characters, and leaves room for the longest picture
    // extension.
    EXPECT_LE(name.toUtf8().size() + MaxPictureExtensionBytes, MaxFileNameBytes) << name.toStdString();
    // No control character and none of the characters Windows forbids in file names.
    EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\\\/:*?\"<>|]"))))
        << name.toStdString();
    EXPECT_FALSE(name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')));
    // Shortening never splits a character.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
}

// Captions with unsafe characters, or a leading dot, are replaced by the default prefix rather
// than cleaned. The long cases check only a prefix, so they set a lower bound on what shortening
// keeps, while the byte-limit check sets the upper one. In "cut at blanks" the trailing blanks
// left by the cut are dropped, so "a" is followed directly by the stamp.
const TNameCase NameCases[] = {
    {"empty caption", "", "Pixhoard_2026"},
    {"plain caption", "Holiday", "Holiday_2026"},
    {"question mark", "a?b", "Pixhoard_2026"},
    {"slash", "a/b", "Pixhoard_2026"},
    {"control character", "a\tb", "Pixhoard_2026"},
    {"leading dot hides the file", ".hidden", "Pixhoard_2026"},
    {"unicode caption", QStringLiteral("Снимок экрана"), QStringLiteral("Снимок экрана_2026")},
    {"300 characters", QString(300, QLatin1Char('a')), QString(225, QLatin1Char('a'))},
    {"300 two-byte characters", QString(300, QChar(0x00E9)), QString(100, QChar(0x00E9))},
    {"300 emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(300), QString::fromUtf8("\xF0\x9F\x98\x80")},
    {"cut at blanks", QStringLiteral("a") + QString(400, QLatin1Char(' ')) + QStringLiteral("b"), "a_2026"},
};
INSTANTIATE_TEST_SUITE_P(Cases, DefaultSaveNameTest, testing::ValuesIn(NameCases), CaseName());

TEST(SaveFolder, TheLastFolderElseThePicturesFolderNeverTheWorkingOne) {
    // A known folder is returned unchanged, trailing slash included.
    EXPECT_EQ(SaveFolder("/srv/shots/"), "/srv/shots/");
    const QString fallback = SaveFolder(QString());
    EXPECT_TRUE(fallback.endsWith('/')) << fallback.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(fallback)) << fallback.toStdString();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a folder the fallback is the pictures location if it exists as a directory, else the
    // home folder, always absolute and ending in a slash.
    EXPECT_EQ(fallback, (QFileInfo(pictures).isDir() ? pictures : QDir::homePath()) + '/');
}

// ---- Saving ----

bool SamePixels(const QImage& AA, const QImage& AB) {
    // Converting both images first makes differences in storage format irrelevant; only pixel
    // values are compared.
    return AA.convertToFormat(QImage::Format_ARGB32) == AB.convertToFormat(QImage::Format_ARGB32);
}

double MeanChannelError(const QImage& AA, const QImage& AB) {
    return test::MeanDifference(AA, AB);
}

struct TSaveCase {
    std::string Name;
    friend void PrintTo(const TSaveCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QString FileName;
    int Format;       // given to SavePicture
    QByteArray Magic; // the file starts with it
    int Tolerance;    // largest channel error after decoding; 0: exact
};

class SavePictureTest : public testing::TestWithParam<TSaveCase> {};

TEST_P(SavePictureTest, FileDecodesToThePicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath(GetParam().FileName);
    const QImage picture = test::FlatPicture();
    const TOutputResult result = SavePicture(picture, path, GetParam().Format);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The leading bytes prove which encoder actually ran, not merely what the file was called.
    EXPECT_TRUE(data.startsWith(GetParam().Magic)) << data.left(8).toHex().toStdString();
    // fromData is given no format, so the decoder is chosen from the content alone.
    const QImage decoded = QImage::fromData(data);
    ASSERT_EQ(decoded.size(), picture.size());
    if (GetParam().Tolerance == 0)
        EXPECT_TRUE(SamePixels(decoded, picture));
    else
        EXPECT_LE(MeanChannelError(decoded, picture), GetParam().Tolerance);
    // Hidden files are listed too, so a leftover temporary dot-file beside the result would fail
    // the case.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{GetParam().FileName})
        << "no temporary file is left beside it";
}

const QByteArray PngMagic("\x89PNG", 4), JpegMagic("\xFF\xD8\xFF", 3), GifMagic("GIF8"), BmpMagic("BM"),
    TiffMagic("II*\0", 4);
// -1 passes no format, so the extension decides, matched without regard to case as "a.JPEG" shows;
// 0 also defers to the extension. JPEG is lossy, so its cases accept a mean channel error of up to
// 2.
const TSaveCase SaveCases[] = {
    {"png by extension", "a.png", -1, PngMagic, 0},
    {"jpg by extension", "a.jpg", -1, JpegMagic, 2},
    {"jpeg by extension", "a.JPEG", -1, JpegMagic, 2},
    {"gif by extension", "a.gif", -1, GifMagic, 0},
    {"bmp by extension", "a.bmp", -1, BmpMagic, 0},
    {"tif by extension", "a.tif", -1, TiffMagic, 0},
    {"tiff by extension", "a.tiff", -1, TiffMagic, 0},
    {"automatic takes the extension", "a.bmp", 0, BmpMagic, 0},
    {"format number 1", "x.png", 1, PngMagic, 0},
    {"format number 2", "x.jpg", 2, JpegMagic, 2},
    {"format number 3", "x.gif", 3, GifMagic, 0},
    {"format number 4", "x.bmp", 4, BmpMagic, 0},
    {"format number 5", "x.tif", 5, TiffMagic, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SavePictureTest, testing::ValuesIn(SaveCases), CaseName());

struct TSaveFailureCase {
    std::string Name;
    friend void PrintTo(const TSaveFailureCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QString Path; // "%1": a scratch folder holding the file "old.png" and the plain file "file"
    // When set, an empty QImage is saved instead of a picture.
    bool NullPicture;
};

class SavePictureFailureTest : public testing::TestWithParam<TSaveFailureCase> {};

TEST_P(SavePictureFailureTest, ReportsAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QImage old = test::FlatPicture(20, 10);
    // old.png is the earlier file that must survive, "file" is a plain file used as though it were
    // a folder, and folder.png is a directory that carries a picture extension.
    ASSERT_TRUE(old.save(dir.filePath("old.png")));
    QFile plain(dir.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    const QString path = GetParam().Path.arg(dir.path());
    // No format is given, so the path's extension alone decides, which is what the unknown and
    // missing extension cases need.
    const TOutputResult result = SavePicture(GetParam().NullPicture ? QImage() : test::FlatPicture(), path);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Error.startsWith(ErrorTitle)) << result.Error.toStdString();
    EXPECT_GT(result.Error.size(), ErrorTitle.size()) << "the reason follows the title";
    // Matters most for the null-picture case, which targets old.png itself.
    EXPECT_TRUE(SamePixels(QImage(dir.filePath("old.png")), old)) << "the earlier file stays as it was";
    // QDir::Files leaves out the folder.png directory, so the two entries are old.png and "file".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing new is written";
}

const TSaveFailureCase SaveFailureCases[] = {
    {"missing folder", "%1/missing/a.png", false},  {"folder is a file", "%1/file/a.png", false},
    {"unknown extension", "%1/a.webp", false},      {"no extension", "%1/a", false},
    {"target is a folder", "%1/folder.png", false}, {"no picture over an old file", "%1/old.png", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SavePictureFailureTest, testing::ValuesIn(SaveFailureCases), CaseName());

// ---- The watermark ----

TEST(PictureForSaveTest, WatermarkOnlyWithoutAnActiveAccount) {
    const QImage mark = QImage::fromData(ResourceData(QStringLiteral("WaterMark")));
    ASSERT_FALSE(mark.isNull());
    // The picture is 40 pixels wider and 30 taller than the mark, leaving an unmarked band above
    // and to the left of the bottom-right corner.
    const QImage picture = test::FlatPicture(mark.width() + 40, mark.height() + 30);
    // true stands for an active account: the picture comes back unchanged.
    EXPECT_TRUE(SamePixels(PictureForSave(picture, true), picture));

    const QImage marked = PictureForSave(picture, false).convertToFormat(QImage::Format_ARGB32);
    const QImage original = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage opaqueMark = mark.convertToFormat(QImage::Format_ARGB32);
    // Top-left of the mark when it sits flush in the bottom-right corner; here it is always (40,
    // 30).
    const QPoint corner(picture.width() - mark.width(), picture.height() - mark.height());
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const QPoint at(x, y);
            const QPoint inMark = at - corner;
            // Pixels left of or above the corner must be untouched.
            if (inMark.x() < 0 || inMark.y() < 0) {
                ASSERT_EQ(marked.pixel(at), original.pixel(at)) << "outside the corner at " << x << "," << y;
                continue;
            }
            const QRgb markPixel = opaqueMark.pixel(inMark);
            // Fully opaque mark pixels must replace the picture's pixels exactly; partly
            // transparent ones are blended, so they are only counted.
            if (qAlpha(markPixel) == 255) {
                ASSERT_EQ(marked.pixel(at), markPixel) << "the mark's own pixel at " << x << "," << y;
            }
            changed += marked.pixel(at) != original.pixel(at) ? 1 : 0;
        }
    // At least one pixel must differ, so an entirely transparent mark would fail.
    EXPECT_GT(changed, 0);
    // PictureForSave works on a copy and leaves its input unmarked.
    EXPECT_TRUE(SamePixels(picture, original)) << "the form's picture itself stays unmarked";
}

// ---- Print placement ----

struct TPlacementCase {
    std::string Name;
    friend void PrintTo(const TPlacementCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QSize Picture;
    QSizeF Scale;
    QSizeF Page;
    QRectF Expected;
};

class PrintPlacementTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PrintPlacementTest, WholePictureCentredAndFitted) {
    const TPlacementCase& c = GetParam();
    // PrintSourceSize scales the pixel size by the per-axis dots per pixel; PrintDestination
    // shrinks the result to fit the page if needed, never enlarges it, and centres it.
    const QRectF target = PrintDestination(PrintSourceSize(c.Picture, c.Scale), c.Page);
    EXPECT_NEAR(target.x(), c.Expected.x(), 1e-6);
    EXPECT_NEAR(target.y(), c.Expected.y(), 1e-6);
    EXPECT_NEAR(target.width(), c.Expected.width(), 1e-6);
    EXPECT_NEAR(target.height(), c.Expected.height(), 1e-6);
}

// A4 printable area at 1200 dpi is about 9600 x 13600; a 96-dpi screen gives 12.5 dots per pixel.
const QSizeF Dots(12.5, 12.5);
const QSizeF Page(9600, 13600);
// 100 x 60 at 12.5 dots is 1250 x 750, centred at ((9600-1250)/2, (13600-750)/2) = (4175, 6425).
// For 3072 x 2176, 38400 x 27200 dots shrinks by min(0.25, 0.5) = 0.25 to 9600 x 6800 at y 3400.
// For 1 x 4352, 12.5 x 54400 shrinks by 0.25 to 3.125 wide at x 4798.4375. A zero picture or page
// side gives an empty rectangle.
const TPlacementCase PlacementCases[] = {
    {"smaller than the page at its own size", {100, 60}, Dots, Page, {4175, 6425, 1250, 750}},
    {"exactly the page", {768, 1088}, Dots, Page, {0, 0, 9600, 13600}},
    {"wider than the page", {1536, 100}, Dots, Page, {0, 6487.5, 9600, 625}},
    {"taller than the page", {100, 2176}, Dots, Page, {4487.5, 0, 625, 13600}},
    {"larger both ways", {3072, 2176}, Dots, Page, {0, 3400, 9600, 6800}},
    {"one pixel", {1, 1}, Dots, Page, {4793.75, 6793.75, 12.5, 12.5}},
    {"one pixel wide", {1, 400}, Dots, Page, {4793.75, 4300, 12.5, 5000}},
    {"one pixel high", {400, 1}, Dots, Page, {2300, 6793.75, 5000, 12.5}},
    {"one pixel wide and taller than the page", {1, 4352}, Dots, Page, {4798.4375, 0, 3.125, 13600}},
    {"unequal axes", {100, 100}, QSizeF(12.5, 6.25), Page, {4175, 6487.5, 1250, 625}},
    {"no width", {0, 100}, Dots, Page, {}},
    {"no height", {100, 0}, Dots, Page, {}},
    {"no page", {100, 100}, Dots, QSizeF(0, 13600), {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, PrintPlacementTest, testing::ValuesIn(PlacementCases), CaseName());

struct TOrientationCase {
    std::string Name;
    friend void PrintTo(const TOrientationCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QSizeF Source;
    QSizeF Page;
    bool Landscape;
};

class PrintOrientationTest : public testing::TestWithParam<TOrientationCase> {};

TEST_P(PrintOrientationTest, TurnsWhenThePictureIsRelativelyWider) {
    // The cases show a turn only when the picture's width-to-height ratio exceeds the page's: a
    // square (1.0) turns against 9600/13600 ≈ 0.71, while a ratio equal to the page's does not.
    EXPECT_EQ(PrintLandscape(GetParam().Source, GetParam().Page), GetParam().Landscape);
}

const TOrientationCase OrientationCases[] = {
    {"tall picture", {600, 1200}, {9600, 13600}, false},
    {"wide picture", {1200, 600}, {9600, 13600}, true},
    {"square picture", {500, 500}, {9600, 13600}, true},
    {"same shape as the page", {960, 1360}, {9600, 13600}, false},
    {"page measured sideways", {600, 1200}, {13600, 9600}, false},
    {"wide picture page sideways", {1200, 600}, {13600, 9600}, true},
    {"empty picture", {0, 600}, {9600, 13600}, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PrintOrientationTest, testing::ValuesIn(OrientationCases), CaseName());

TEST(NearestResolutionTest, PicksTheOfferNearest1200) {
    EXPECT_EQ(NearestResolution({300, 600, 1200}), 1200);
    EXPECT_EQ(NearestResolution({300, 600}), 600);
    // Distances to 1200 are 1200 and 200, so 1000 wins even though 2400 is larger.
    EXPECT_EQ(NearestResolution({2400, 1000}), 1000);
    EXPECT_EQ(NearestResolution({1000, 1400}), 1000) << "the lower one on a tie";
    // Zero and negative offers are skipped; with none left, as with an empty list, 1200 is
    // returned.
    EXPECT_EQ(NearestResolution({0, -1}), 1200) << "nonsense offers are ignored";
    EXPECT_EQ(NearestResolution({}), 1200);
}

// ---- Printing into a PDF ----

struct TPdfPrintCase {
    std::string Name;
    friend void PrintTo(const TPdfPrintCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QSize Picture;
    bool Landscape;
    bool NaturalSize; // printed at its size on screen (else fitted to the page)
};

class PrintIntoPdfTest : public testing::TestWithParam<TPdfPrintCase> {};

TEST_P(PrintIntoPdfTest, PageHoldsThePicture) {
    const TPdfPrintCase& c = GetParam();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    constexpr qreal screenDpi = 96;
    // Sends the print into this PDF file and tells it the screen dpi, so the picture's size on
    // screen is known to the test.
    TPdfPrinterSeam seam(pdf, {screenDpi, screenDpi});
    const QImage picture = test::EdgeMarkedPicture(c.Picture.width(), c.Picture.height());
    const TOutputResult result = PrintPicture(picture, &seam);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();

    // Four raster pixels per screen pixel: a lost row or column shows through the smoothing. A picture
    // shrunk to the page needs no more than one.
    const qreal rasterDpi = (c.NaturalSize ? 4 : 1) * screenDpi;
    QString error;
    bool missing = false;
    // missing is set when no rasterising tool is available, which skips the case instead of
    // failing it.
    const QImage page = test::RasterisePdfPage(pdf, rasterDpi, error, &missing);
    if (missing)
        PXH_SKIP(error);
    ASSERT_FALSE(page.isNull()) << error.toStdString();
    EXPECT_EQ(page.width() > page.height(), c.Landscape) << page.width() << " x " << page.height();

    // At its natural size the picture spans its pixel count times rasterDpi / screenDpi: 60 x 120
    // rasterised at 4 x 96 dpi should cover 240 x 480.
    QSizeF expected = QSizeF(c.Picture) * (rasterDpi / screenDpi);
    if (!c.NaturalSize) {
        // Fitted: as large as the printable area allows, so it nearly spans the page one way.
        const QRect ink = test::InkBounds(page);
        // A fitted picture keeps its aspect within the inked area: 3000 x 1200 (ratio 2.5) is
        // scaled until the ink's width or height is reached.
        expected = expected.scaled(QSizeF(ink.size()), Qt::KeepAspectRatio);
        EXPECT_TRUE(ink.width() > page.width() * 0.85 || ink.height() > page.height() * 0.85)
            << ink.width() << " x " << ink.height() << " on " << page.width() << " x " << page.height();
    }
    const QString problem = test::CheckPrintedPicture(page, picture, expected);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
}

// The one-pixel-wide and one-pixel-high cases test that no row or column is lost; only "larger
// than the page" is fitted rather than printed at its natural size.
const TPdfPrintCase PdfPrintCases[] = {
    {"tall picture", {60, 120}, false, true},
    {"wide picture", {200, 80}, true, true},
    {"one pixel wide", {1, 300}, false, true},
    {"one pixel high", {300, 1}, true, true},
    {"larger than the page", {3000, 1200}, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PrintIntoPdfTest, testing::ValuesIn(PdfPrintCases), CaseName());

TEST(PrintPictureTest, RefusesNothingToPrintAndAMissingPrinter) {
    QTemporaryDir dir;
    TPdfPrinterSeam seam(dir.filePath("page.pdf"));
    // A null picture is refused, and the message opens with the error title.
    TOutputResult result = PrintPicture(QImage(), &seam);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Error.startsWith(ErrorTitle)) << result.Error.toStdString();

    // A seam built with an empty file name acts as a system with no printer installed.
    TPdfPrinterSeam nowhere{QString()};
    result = PrintPicture(test::FlatPicture(), &nowhere);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, ErrorTitle + LocalizedText(txtNoPrinterIsInstalled));
    // Neither refusal may leave a file behind in the scratch folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a refused print writes nothing";
}

} // namespace
} // namespace pxh
