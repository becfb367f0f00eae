#pragma once
// The project-memory share of the loop benchmark: loads and saves a memory file of 5,000
// facts and prints the milliseconds of each. Returns 0, or 1 when a step failed.
int printMemoryStoreFigures();
