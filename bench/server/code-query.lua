-- wrk script: the "code equals" list query for random codes of the 100,000 imported titles.
math.randomseed(os.time())
local key = os.getenv("VARNOCK_API_KEY")
local path = "/api/v1/CGame?where[0][attribute]=code&where[0][type]=equals&where[0][value]="

request = function()
    local code = string.format("CUSA%05d", math.random(0, 99999))
    return wrk.format("GET", path .. code, { ["x-api-key"] = key })
end
