/*
 * Keeps the list's order in m_items, which both Add overloads append to; m_owned holds only the
 * certificates the list owns, so Clear frees those and merely forgets the rest.
 */
#include "net/TclCertificateList.h"

#include "core/Exceptions.h"

TclCertificate* TclCertificateList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

void TclCertificateList::Add(std::unique_ptr<TclCertificate> certificate)
{
    m_items.push_back(certificate.get());
    m_owned.push_back(std::move(certificate));
}

void TclCertificateList::Add(TclCertificate* certificate)
{
    m_items.push_back(certificate);
}

void TclCertificateList::Clear()
{
    m_items.clear();
    m_owned.clear();
}
