// The anchor of the start-up benchmark: a plain desktop-toolkit window of the program's
// size with a list of 1,000 rows, shown as soon as the program starts. Runs until killed.

#include <QApplication>
#include <QListView>
#include <QStringListModel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList rows;
    for (int i = 0; i < 1000; ++i)
        rows << QString("Row %1 of the list").arg(i);
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.setWindowTitle("anchor");
    view.resize(1200, 800);
    view.show();
    return app.exec();
}
