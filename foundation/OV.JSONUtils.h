#pragma once

#include <memory>

#include <QString>

#include "core/Json.h"

// Up to three string members, in argument order; a pair whose name is empty is left out,
// while an empty value still gives a member holding the empty string.
std::unique_ptr<TJSONObject> MakeJSONObject(const QString& aName1, const QString& aValue1,
                                            const QString& aName2 = QString(), const QString& aValue2 = QString(),
                                            const QString& aName3 = QString(), const QString& aValue3 = QString());

// One member, aName, holding an array of aItem1 (even when empty) and aItem2 (only when not empty).
// An empty aName gives an empty object.
std::unique_ptr<TJSONObject> MakeJSONListObject(const QString& aName, const QString& aItem1,
                                                const QString& aItem2 = QString());
