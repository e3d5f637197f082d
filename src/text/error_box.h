#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "integer_text.h"

namespace travik {

// Error boxes go through one replaceable sink: the application installs one that shows a
// message box (error icon, one OK button); tests install one that records and answers.
using ErrorBoxSink = std::function<void(const QString& caption, const QString& text)>;

void setErrorBoxSink(ErrorBoxSink sink);
void showErrorBox(const QString& caption, const QString& text);

// Notices (information icon, one OK button) go through a sink of their own in the same way.
void setNoticeBoxSink(ErrorBoxSink sink);
void showNoticeBox(const QString& caption, const QString& text);

// Yes/no questions (question icon, Yes and No buttons) go through a sink of their own too; with none
// installed the answer is no.
using QuestionSink = std::function<bool(const QString& caption, const QString& text)>;
void setQuestionSink(QuestionSink sink);
bool askQuestion(const QString& caption, const QString& text);

// The application's error handler: the application title as caption, and a final "." added to
// every message whose last character sorts after ".".
QString applicationErrorText(const QString& message);
void showApplicationError(const QString& message);

// Runs an event handler so that a strict reading that fails aborts only that handler and never
// lets the exception reach the event loop.
template <typename Handler>
void runGuarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const ConversionError& error) {
        showApplicationError(error.message());
    }
}

} // namespace travik
