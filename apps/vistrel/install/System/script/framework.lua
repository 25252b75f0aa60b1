-- Script framework of the formset scripts.
--
-- class 'Name' (Base) declares the global class Name. Calling Name(...) makes an
-- instance and runs Name.__init(instance, ...) when the class has one. A class whose
-- chain leads to DossekScript makes DossekScript objects: the program's object, with
-- the instance's own fields kept beside it and the class's functions found through it.
--
-- The program calls the handlers as fields of the global table DossekScript:
--   DossekScript.DossekReady(object, nameInFormset, formName)
--   DossekScript.FormReady(object, nameInFormset, formName)
--   DossekScript.FormPrint(object, nameInFormset, formName)
--   DossekScript.UpdateLoc(object, nameInFormset, formName)
--   DossekScript.DossekEventDispatch(object, nameInFormset, formName, code, handler)
--   DossekScript.EventHandler(object, code, nameInFormset, formName, itemName, handler)
-- and reaches the script through the global objDossekScript.

function class(name)
  return function(base)
    local cls = {}
    cls.__name = name
    cls.__base = base
    local dossek = base == DossekScript or (type(base) == "table" and rawget(base, "__dossek") == true)
    cls.__dossek = dossek
    local meta = {}
    if type(base) == "table" and base ~= DossekScript then
      meta.__index = base
    end
    meta.__call = function(c, ...)
      local object
      if dossek then
        object = DossekScript.new(c)
      else
        object = setmetatable({}, { __index = c })
      end
      local init = c.__init
      if init then
        init(object, ...)
      end
      return object
    end
    setmetatable(cls, meta)
    _G[name] = cls
    return cls
  end
end
