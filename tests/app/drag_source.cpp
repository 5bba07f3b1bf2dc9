// A drag source for desktop tests: a window that starts an XDND drag of the files named on its command
// line (text/uri-list, copy and move offered) when pressed, and prints the action the target chose.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class TDragSource : public QWidget {
public:
    explicit TDragSource(QList<QUrl> AUrls)
        : FUrls(std::move(AUrls)) {
        setWindowTitle(QStringLiteral("drag source"));
        setGeometry(600, 400, 120, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(FUrls);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none");
        std::fflush(stdout);
        // The target fetches the data after the drop: stay to answer it.
        QTimer::singleShot(5000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> FUrls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& argument : app.arguments().mid(1))
        urls << (argument.contains(QStringLiteral("://")) ? QUrl(argument) : QUrl::fromLocalFile(argument));
    TDragSource source(urls);
    source.show();
    return app.exec();
}
