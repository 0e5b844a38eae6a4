// Start estimate and covariance of the estimator, written once by start-up for the loop it
// selects.
#pragma once

void Initial_Condition_Velocity();
void Initial_Condition_Position();
