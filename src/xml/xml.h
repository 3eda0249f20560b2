// The XML document library: everything a caller needs in one include.
#pragma once

#include "xml/base64_codec.h"
#include "xml/xml_entities.h"
#include "xml/xml_file.h"
#include "xml/xml_memory.h"
#include "xml/xml_node.h"
#include "xml/xml_types.h"
#include "xml/xml_values.h"
