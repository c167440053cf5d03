#ifndef SCATTERSHAPE_WISHART_PROPOSAL_H
#define SCATTERSHAPE_WISHART_PROPOSAL_H

#include "foundations/settings.h"

#endif
