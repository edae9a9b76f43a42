/*
 * Holds the dose panel's four fixed tables of text and code, in static arrays, and returns each as
 * a read-only span. FillCodeList copies any one of them into a TStrings in table order. The texts
 * are QStringViews of u"" literals, and both the literals and the arrays have static storage, so
 * the spans and views stay valid for as long as the program runs. Nothing here sorts or checks the
 * tables: vaccines run in ascending code order, but manufacturers follow neither code nor name
 * order. The order shown in a filled list is exactly the order written in the table.
 */
#include "CodeLists.h"

#include "core/Strings.h"
#include "OV.Procs.h"

namespace {

// The network's codes of the immunobiological products; 95, 96 and 97 are not in use.
const TCodeListRow kVaccines[] = {
    {u"IGHT - Imunoglobulina humana antitétano", 1},
    {u"SAT - Soro antitetânico", 2},
    {u"SARC - Soro antiaracnídico", 3},
    {u"SAESCOR - Soro antiescorpiônico", 4},
    {u"DT - Vacina difteria e tétano infantil", 5},
    {u"SAELAP - Soro antielapídico", 6},
    {u"SAR - Soro antirrábico", 7},
    {u"SABOTR - Soro antibotrópico (pentavalente)", 8},
    {u"HepB - Vacina hepatite B", 9},
    {u"SAD - Soro antidiftérico", 10},
    {u"SABOCR - Soro antibotrópico (pentavalente) e anticrotálico", 11},
    {u"SABOLA - Soro antibotrópico (pentavalente) e antilaquético", 12},
    {u"Meningo AC - Vacina meningocócica AC", 13},
    {u"VFA - Vacina febre amarela", 14},
    {u"BCG - Vacina BCG", 15},
    {u"SACROT - Soro anticrotálico", 16},
    {u"Hib - Vacina Hib", 17},
    {u"VR - Vacina raiva embrião de galinha", 18},
    {u"IGHV - Imunoglobulina humana antivaricela", 19},
    {u"IGHHB - Imunoglobulina humana anti-hepatite B", 20},
    {u"VPP23 - Vacina pneumo 23", 21},
    {u"VIP - Vacina polio injetável", 22},
    {u"IGHR - Imunoglobulina humana antirrábica", 23},
    {u"SCR - Vacina sarampo, caxumba, rubéola", 24},
    {u"dT - Vacina difteria e tétano adulto", 25},
    {u"VPC10 - Vacina pneumo 10", 26},
    {u"SLATRO - Soro latrodectus", 27},
    {u"VOP - Vacina polio oral", 28},
    {u"PENTA acelular - Vacina penta acelular (DTPa/VIP/Hib)", 29},
    {u"FTp - Vacina febre tifóide", 30},
    {u"SALOXO - Soro antiloxoscélico (trivalente)", 31},
    {u"SALONO - Soro antilonômico", 32},
    {u"INF3 - Vacina influenza trivalente", 33},
    {u"VAR - Vacina varicela", 34},
    {u"HA - Vacina hepatite A", 35},
    {u"SR - Vacina sarampo, rubéola", 36},
    {u"Vero - Vacina raiva em cultivo celular vero", 37},
    {u"SBOTULTRI - Soro antibotulínico (trivalente)", 38},
    {u"Tetra - Vacina DTP/Hib", 39},
    {u"Pncc7V - Vacina pneumocócica 7V", 40},
    {u"MenC - Vacina meningo C", 41},
    {u"PENTA - Vacina penta (DTP/HepB/Hib)", 42},
    {u"HEXA - Vacina hexa (DTPa/HepB/VIP/Hib)", 43},
    {u"H1N1 - Vacina Influenza H1N1", 44},
    {u"ROTA - Vacina rotavírus", 45},
    {u"DTP - Vacina DTP", 46},
    {u"DTPa - Vacina DTPa infantil", 47},
    {u"DILSRC - Diluente para vacina sarampo, caxumba, rubéola", 48},
    {u"DILVFA - Diluente para vacina febre amarela", 49},
    {u"DILHib - Diluente para vacina haemophilus influenzae B", 50},
    {u"Fta - Vacina febre tifóide (atenuada)", 51},
    {u"DilMengAC - Diluente meningo AC", 52},
    {u"DILSR - Diluente para vacina sarampo, rubéola", 53},
    {u"DILVAR - Diluente para vacina varicela", 54},
    {u"HepAinf - Vacina hepatite A infantil", 55},
    {u"SCRV - Vacina sarampo, caxumba, rubéola e varicela", 56},
    {u"dTpa - Vacina dTpa adulto", 57},
    {u"TETRA acelular - Vacina DTPa/VIP", 58},
    {u"VPC13 - Vacina pneumo 13", 59},
    {u"HPV2 - Vacina HPV bivalente", 60},
    {u"TT - Vacina toxóide tetânico", 61},
    {u"HAeHBped - Hepatite AeB (pediátrica)", 62},
    {u"HAeHB - Vacina hepatite AeB (uso adulto)", 63},
    {u"FLU ID - Vacina influenza ID", 64},
    {u"ROTA5 - Vacina rotavírus pentavalente", 65},
    {u"MEN BC - Vacina meningocócica B/C", 66},
    {u"HPV4 - Vacina HPV quadrivalente", 67},
    {u"HPV Bi - Vacina HPV bivalente", 68},
    {u"SABOT - Soro antibotulínico AB (bivalente)", 69},
    {u"Sarampo - Vacina sarampo", 70},
    {u"Rubeola - Vacina rubéola", 71},
    {u"Gripe Sazonal - Vacina gripe", 72},
    {u"Quadrupla Viral - Vacina quádrupla viral", 73},
    {u"MenACWY - Vacina meningo ACWY", 74},
    {u"COLERA - Vacina cólera", 75},
    {u"VHZ - Vacina herpes-zóster", 76},
    {u"INF4 - Vacina influenza tetravalente", 77},
    {u"MenB - Vacina meningo B", 78},
    {u"DILBCG - Diluente para vacina BCG", 79},
    {u"DILVRvero - Diluente para vacina raiva cultivo celulas vero", 80},
    {u"DILMenC - Diluente para vacina meningo C", 81},
    {u"Dengue - Vacina dengue", 82},
    {u"HEPAad - Vacina hepatite A adulto", 83},
    {u"VFA-F - Vacina febre amarela fracionada", 84},
    {u"COVID-19 ASTRAZENECA/FIOCRUZ - COVISHIELD - Vacina Covid-19 ASTRAZENECA/FIOCRUZ - COVISHIELD, recombinante", 85},
    {u"COVID-19 SINOVAC/BUTANTAN - CORONAVAC - Vacina COVID-19 SINOVAC/BUTANTAN - CORONAVAC inativada", 86},
    {u"COVID-19 PFIZER - COMIRNATY - Vacina COVID-19 PFIZER - COMIRNATY RNAm", 87},
    {u"COVID-19 JANSSEN - Ad26.COV2.S - Vacina COVID-19 JANSSEN - Ad26.COV2.S recombinante", 88},
    {u"COVID-19 ASTRAZENECA - ChAdOx1-S - Vacina COVID-19 ASTRAZENECA - ChAdOx1-S recombinante", 89},
    {u"DILSCRV - Diluente para vacina sarampo, caxumba, rubéola e varicela", 90},
    {u"DILVR - Diluente para vacina raiva cultivo embrião de galinha", 91},
    {u"VRvero - Vacina raiva cultivo celulas vero", 92},
    {u"HPV9 - Vacina HPV nonavalente", 93},
    {u"DILCOV - Diluente Covid-19", 94},
    {u"COVID-19 SINOVAC - CORONAVAC - VacinaCOVID-19 SINOVAC - CORONAVAC inativada", 98},
};

// The manufacturers, by the network's own codes.
const TCodeListRow kManufacturers[] = {
    {u"BERNA", 2769},
    {u"GSK", 27880},
    {u"GREENCROSS", 160},
    {u"MERCK", 165},
    {u"MERIAL", 2901},
    {u"CHIRON SPA", 162},
    {u"NOVARTIS", 2355},
    {u"SANPASTEUR", 2862},
    {u"WYETH", 2263},
    {u"CSL BEHRING", 2260},
    {u"F.A.P.", 151},
    {u"BUTANTAN", 152},
    {u"FUNED", 150},
    {u"FIOCRUZ", 149},
    {u"TECPAR", 153},
    {u"IVB", 141},
    {u"CPPI", 1913},
    {u"LGCHEMICAL", 164},
    {u"S.INDIA", 163},
    {u"CRUCELL", 10534},
    {u"Biofarma", 16763},
    {u"Kedrion", 12572},
    {u"BB-NCIPD LTDA", 18190},
    {u"BAXTER", 608},
    {u"BAYER CO", 239},
    {u"AMERICAN CYANAM", 1659},
    {u"BIOLOGICAL E.", 17934},
    {u"FUND. OZAKA", 166},
    {u"HEBER BIOTEC", 2560},
    {u"INST.IM.CROACIA", 2250},
    {u"SHANTHA", 13688},
    {u"SWISS SERUM", 168},
    {u"Life Sciences-LG", 22942},
};

// Where on the body the dose went.
const TCodeListRow kSites[] = {
    {u"Déltoide Direito", 1},
    {u"Deltóide Esquerdo", 2},
    {u"Vasto Lateral da Coxa Direita", 3},
    {u"Vasto Lateral da Coxa Esquerda", 4},
    {u"Ventroglúteo Direito", 5},
    {u"Ventroglúteo Esquerdo", 6},
    {u"Glúteo", 7},
    {u"Ferimento Local", 8},
};

// How the dose was given.
const TCodeListRow kRoutes[] = {
    {u"Intradérmica", 10885},
    {u"Intramuscular", 10890},
    {u"Subcutânea", 10916},
};

} // namespace

// A span over all 95 vaccine rows, ending with code 98.
std::span<const TCodeListRow> VaccineCodeList()
{
    // The array converts to a span whose length comes from its extent, so adding a row needs no
    // other change.
    return kVaccines;
}

// A span over all 33 manufacturer rows, in table order, not sorted by code.
std::span<const TCodeListRow> ManufacturerCodeList()
{
    return kManufacturers;
}

// A span over all 8 body-site rows, coded 1 to 8.
std::span<const TCodeListRow> SiteCodeList()
{
    return kSites;
}

// A span over all 3 route rows.
std::span<const TCodeListRow> RouteCodeList()
{
    return kRoutes;
}

// Works for any span, including an empty one, which leaves the rows cleared.
void FillCodeList(TStrings& rows, std::span<const TCodeListRow> table)
{
    // Clearing first means filling the same rows twice never duplicates them.
    rows.Clear();
    // toString copies each view into a QString of its own, so the rows do not point into the
    // table.
    for (const TCodeListRow& row : table)
        AddStrInt(rows, row.text.toString(), row.code);
}
