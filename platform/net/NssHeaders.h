#pragma once

// The NSS headers name a structure member "slots", which Qt defines away as a keyword; every
// NSS include goes through here so the order of includes never matters.
// clang-format off
#pragma push_macro("slots")
#undef slots
#include <cert.h>
#include <keyhi.h>
#include <nss.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secasn1.h>
#include <secerr.h>
#include <secitem.h>
#include <secoid.h>
// This one declares its functions without C linkage of its own.
extern "C" {
#include <utilpars.h>
}
#pragma pop_macro("slots")
// clang-format on
