#pragma once

#include <memory>
#include <vector>

#include "net/TclCertificate.h"

// A list of certificates. The store's list owns its certificates; a list handed to an event
// (the extra certificates of a handshake) only refers to certificates owned elsewhere.
class TclCertificateList
{
public:
    TclCertificateList() = default;
    TclCertificateList(const TclCertificateList&) = delete;
    TclCertificateList& operator=(const TclCertificateList&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EListError "List index out of bounds (N)" for a position outside 0 .. Count - 1.
    TclCertificate* Items(int index) const;

    // Appends a certificate that the list then owns.
    void Add(std::unique_ptr<TclCertificate> certificate);
    // Appends a reference to a certificate that lives elsewhere and outlives the list.
    void Add(TclCertificate* certificate);
    void Clear();

private:
    std::vector<TclCertificate*> m_items;
    std::vector<std::unique_ptr<TclCertificate>> m_owned;
};
