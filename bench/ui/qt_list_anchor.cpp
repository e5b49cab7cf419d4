// The anchor of the list benchmarks: the desktop toolkit's own list view showing the same
// rows, scrolled the same way, each frame painted into an offscreen image. Prints the
// median and the worst frame in milliseconds.
//
//   ui_bench_qt_list <rows file> <variable|uniform> <frames> <step px> <width> <height>
//
// In "variable" mode every row has the height the benchmark's own list gives it (80 px
// for every third row, else 56 px) and two lines of text; "uniform" rows are one line.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

class MixedHeights final : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { option.rect.width(), index.row() % 3 == 0 ? 80 : 56 };
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <rows file> <variable|uniform> <frames> <step> <width> <height>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QStringList rows;
    QTextStream in(&file);
    const bool variable = QByteArray(argv[2]) == "variable";
    while (!in.atEnd()) {
        QString line = in.readLine();
        rows << (variable ? line + "\n#" + QString::number(rows.size()) + " opened 3 days ago by mona" : line);
    }
    const int frames = std::atoi(argv[3]), step = std::atoi(argv[4]);
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);

    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    MixedHeights delegate;
    if (variable)
        view.setItemDelegate(&delegate);
    else
        view.setUniformItemSizes(true);
    view.resize(width, height);
    view.show();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    view.render(&image); // lays out every row once before measuring

    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    std::vector<double> times;
    QScrollBar* bar = view.verticalScrollBar();
    for (int i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        int next = bar->value() + step;
        bar->setValue(next > bar->maximum() ? 0 : next);
        QApplication::processEvents();
        image.fill(Qt::white);
        view.render(&image);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f %.4f\n", times[times.size() / 2], times.back());
    return 0;
}
