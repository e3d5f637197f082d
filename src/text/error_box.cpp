#include "error_box.h"

#include <QCoreApplication>

namespace travik {

namespace {

ErrorBoxSink& sink()
{
    static ErrorBoxSink installed;
    return installed;
}

ErrorBoxSink& noticeSink()
{
    static ErrorBoxSink installed;
    return installed;
}

QuestionSink& questionSink()
{
    static QuestionSink installed;
    return installed;
}

} // namespace

void setQuestionSink(QuestionSink newSink)
{
    questionSink() = std::move(newSink);
}

bool askQuestion(const QString& caption, const QString& text)
{
    if (questionSink())
        return questionSink()(caption, text);
    qInfo("%s: %s (answered no)", qUtf8Printable(caption), qUtf8Printable(text));
    return false;
}

void setErrorBoxSink(ErrorBoxSink newSink)
{
    sink() = std::move(newSink);
}

void showErrorBox(const QString& caption, const QString& text)
{
    if (sink())
        sink()(caption, text);
    else
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
}

void setNoticeBoxSink(ErrorBoxSink newSink)
{
    noticeSink() = std::move(newSink);
}

void showNoticeBox(const QString& caption, const QString& text)
{
    if (noticeSink())
        noticeSink()(caption, text);
    else
        qInfo("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
}

QString applicationErrorText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showApplicationError(const QString& message)
{
    showErrorBox(QCoreApplication::applicationName(), applicationErrorText(message));
}

} // namespace travik
