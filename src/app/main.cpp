#include "UFilter.h"
#include "UFilterExt.h"
#include "capture_folder.h"
#include "Utest.h"
#include "error_box.h"
#include "loaded_library.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

void showMessageBox(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void showNotice(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool askYesNo(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The caption of every error box.
    QApplication::setApplicationName(QStringLiteral("travik-console"));
    // Where the settings and the capture folder live (~/.config/travik, ~/.cache/travik on Linux).
    QApplication::setOrganizationName(QStringLiteral("travik"));
    QApplication::setApplicationVersion(QStringLiteral(TRAVIK_VERSION_STRING));
    travik::setErrorBoxSink(showMessageBox);
    travik::setNoticeBoxSink(showNotice);
    travik::setQuestionSink(askYesNo);

    // Loaded for the life of the process and never unloaded, like a library imported by name: the
    // console leaves the adapter open at exit, and unloading a library whose receive thread may
    // still run would pull its code from under that thread.
    static travik::LoadedLibrary* const library = travik::LoadedLibrary::loadDefault().release();

    TFTest FTest(*library);
    TFFilter FFilter(FTest.FilterBlock, &FTest);
    TFFilterExt FFilterExt(FTest.FilterBlock, &FTest);
    FTest.setFilterDialogs(FFilter, FFilterExt);

    const QString problem = QString::fromStdString(library->problem());
    if (!problem.isEmpty()) {
        const QString details = problem + QStringLiteral(
            ".\nPut %1 beside travik-console, or set TRAVIK_LIBRARY to the absolute path of an adapter library.")
                                              .arg(QString::fromLatin1(travik::LoadedLibrary::defaultFileName()));
        FTest.showAdapterProblem(library->isLoaded() ? QStringLiteral("Adapter library incomplete!")
                                                     : QStringLiteral("Adapter library not found!"),
                                 details);
        qWarning("%s", qUtf8Printable(details));
        // Told once, over the open window; the connection label keeps the short form.
        QTimer::singleShot(0, &FTest, [details] { travik::showErrorBox(QApplication::applicationName(), details); });
    }

    FTest.startRecording(CaptureFolder::defaultPath());
    FTest.show();
    // Asked over the open window, once it is on screen; then the captures named on the command line
    // open, each in a window of its own.
    const QStringList captures = QApplication::arguments().mid(1);
    QTimer::singleShot(0, &FTest, [&FTest, captures] {
        FTest.offerUnfinishedCaptures();
        FTest.openCaptures(captures);
    });
    return QApplication::exec();
}
