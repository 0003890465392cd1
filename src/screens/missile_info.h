// The weapon table as a framed screen.
#pragma once

void MissileInfoScreen();
