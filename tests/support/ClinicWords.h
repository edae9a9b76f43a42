#pragma once

#include <functional>
#include <string>

#include <QString>

#include "core/Exceptions.h"

// What the clinic reads of a failure the HTTP components raise, as the submission words it: the
// transport's report put in words (after "REST request failed: " for the REST component, naming
// the authorisation server for the token request), why a certificate's database stayed locked,
// or the message of any other failure.
QString ClinicWords(const Exception& e);

// Runs the call once and gives ClinicWords of the E it raised; a text that says otherwise when it
// raised nothing or something else, so that a matcher on the words fails.
template <typename E> std::string ClinicWordsOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return ClinicWords(e).toStdString();
    } catch (const std::exception& e) {
        return std::string("raised another exception: ") + e.what();
    }
    return "raised nothing";
}
