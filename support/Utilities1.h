#pragma once
class TUtilities {};
