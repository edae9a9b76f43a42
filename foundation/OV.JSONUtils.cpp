/*
 * Builds small JSON objects: either string members in argument order, or one member holding a
 * string array; each is returned as a unique_ptr that the caller owns.
 */
#include "OV.JSONUtils.h"

std::unique_ptr<TJSONObject> MakeJSONObject(const QString& aName1, const QString& aValue1, const QString& aName2,
                                            const QString& aValue2, const QString& aName3, const QString& aValue3)
{
    auto object = std::make_unique<TJSONObject>();
    // The object itself refuses an empty name, so the first pair needs no test here.
    object->AddPair(aName1, aValue1);
    if (!aName2.isEmpty())
        object->AddPair(aName2, aValue2);
    if (!aName3.isEmpty())
        object->AddPair(aName3, aValue3);
    return object;
}

std::unique_ptr<TJSONObject> MakeJSONListObject(const QString& aName, const QString& aItem1, const QString& aItem2)
{
    auto object = std::make_unique<TJSONObject>();
    auto list = std::make_unique<TJSONArray>();
    list->Add(aItem1);
    if (!aItem2.isEmpty())
        list->Add(aItem2);
    // The array is moved into the object, which takes it over; the local pointer is empty
    // afterwards.
    object->AddPair(aName, std::move(list));
    return object;
}
