#include "schema.h"

#include "auth_routes.h"
#include "crypto.h"

namespace {

const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS companies (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, idle_minutes INTEGER NOT NULL,
  schedule_name TEXT NOT NULL, schedule_start TEXT NOT NULL, schedule_end TEXT NOT NULL,
  rules TEXT NOT NULL, privacy TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, company_id INTEGER NOT NULL REFERENCES companies(id), name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, is_demo INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY, company_id INTEGER NOT NULL REFERENCES companies(id), name TEXT NOT NULL,
  color TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY, project_id TEXT NOT NULL REFERENCES projects(id), title TEXT NOT NULL,
  assignee_id INTEGER REFERENCES users(id), position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), device_key TEXT NOT NULL,
  name TEXT NOT NULL, os TEXT NOT NULL, version TEXT NOT NULL, disabled INTEGER NOT NULL DEFAULT 0,
  last_state TEXT, last_channel TEXT, last_seen INTEGER, created_at INTEGER NOT NULL,
  UNIQUE (user_id, device_key));
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), clock_in INTEGER NOT NULL,
  clock_out INTEGER, source TEXT);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id, clock_in);
CREATE TABLE IF NOT EXISTS timers (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), project_id TEXT, task_id TEXT,
  note TEXT, source TEXT, started_at INTEGER NOT NULL, stopped_at INTEGER);
CREATE INDEX IF NOT EXISTS timers_user ON timers(user_id, started_at);
CREATE TABLE IF NOT EXISTS idle_decisions (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), device_id TEXT,
  started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, decision TEXT NOT NULL, reason TEXT,
  received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS blocks (
  device_id TEXT NOT NULL REFERENCES devices(id), started_at INTEGER NOT NULL, user_id INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL, idle_seconds INTEGER NOT NULL, keyboard_seconds INTEGER NOT NULL,
  mouse_seconds INTEGER NOT NULL, pattern_score INTEGER NOT NULL, received_at INTEGER NOT NULL,
  PRIMARY KEY (device_id, started_at));
CREATE TABLE IF NOT EXISTS app_summaries (
  device_id TEXT NOT NULL REFERENCES devices(id), started_at INTEGER NOT NULL, user_id INTEGER NOT NULL,
  items TEXT NOT NULL, received_at INTEGER NOT NULL, PRIMARY KEY (device_id, started_at));
CREATE TABLE IF NOT EXISTS screenshots (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL REFERENCES devices(id), taken_at INTEGER NOT NULL, blurred INTEGER NOT NULL,
  width INTEGER NOT NULL, height INTEGER NOT NULL, image_file TEXT, thumb_file TEXT,
  received_at INTEGER NOT NULL, deleted_at INTEGER);
CREATE TABLE IF NOT EXISTS received (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, path TEXT NOT NULL, device_id TEXT,
  body TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)SQL";

struct SeedTask {
    const char* id;
    const char* title;
    bool mine;
};
struct SeedProject {
    const char* id;
    const char* name;
    const char* color;
    std::vector<SeedTask> tasks;
};

void _seed(Service& svc) {
    const Json rules = {{"screenshots", {{"mode", "blurred"}, {"interval", 10}, {"min", 5}, {"max", 15}}},
                        {"apps", {{"enabled", true}, {"titles", false}}}};
    const Json privacy = {
        {"recorded",
         {"When you clock in and out, and the project and task your timer runs on",
          "For every 10 minutes: how many seconds you used the keyboard or mouse",
          "Which applications and web sites were in front, and for how long",
          "Blurred screenshots at random moments while you track time"}},
        {"not_recorded",
         {"The keys you press or what you type", "Window titles, unless your company switches them on",
          "Anything while you are clocked out and no timer runs",
          "Your microphone, camera or personal files"}}};
    Stmt company(svc.db->handle(), "INSERT INTO companies(name, idle_minutes, schedule_name, schedule_start, "
                                   "schedule_end, rules, privacy) VALUES(?, ?, ?, ?, ?, ?, ?)");
    company
        .bindAll(std::string("Acme"), std::int64_t{5}, std::string("Office hours"), std::string("09:00"),
                 std::string("17:30"), rules.dump(), privacy.dump())
        .run();
    const std::int64_t companyId = svc.db->lastInsertId();
    // The password hash is filled in by settleDemoPassword, off the start-up path.
    Stmt demo(svc.db->handle(), "INSERT INTO users(company_id, name, email, password_hash, is_demo) "
                                "VALUES(?, 'Dana Demo', ?, '', 1)");
    demo.bindAll(companyId, normalizeEmail(svc.options.demoEmail)).run();
    const std::int64_t demoId = svc.db->lastInsertId();

    const std::vector<SeedProject> projects = {
        {"prj-website",
         "Website relaunch",
         "#6366F1",
         {{"tsk-website-design", "Design review", true},
          {"tsk-website-copy", "Landing page copy", false},
          {"tsk-website-deploy", "Deployment", true}}},
        {"prj-mobile",
         "Mobile app",
         "#10B981",
         {{"tsk-mobile-login", "Login screen", true}, {"tsk-mobile-push", "Push notifications", false}}},
        {"prj-internal",
         "Internal",
         "#F59E0B",
         {{"tsk-internal-meetings", "Meetings", false}, {"tsk-internal-support", "Support", true}}},
    };
    int projectPos = 0;
    for (const auto& p : projects) {
        Stmt ins(svc.db->handle(),
                 "INSERT INTO projects(id, company_id, name, color, position) VALUES(?, ?, ?, ?, ?)");
        ins.bindAll(std::string(p.id), companyId, std::string(p.name), std::string(p.color),
                    std::int64_t{projectPos++})
            .run();
        int taskPos = 0;
        for (const auto& t : p.tasks) {
            Stmt task(
                svc.db->handle(),
                "INSERT INTO tasks(id, project_id, title, assignee_id, position) VALUES(?, ?, ?, ?, ?)");
            task.bind(1, std::string(t.id)).bind(2, std::string(p.id)).bind(3, std::string(t.title));
            task.bind(4, t.mine ? DbValue(demoId) : DbValue(nullptr)).bind(5, std::int64_t{taskPos++}).run();
        }
    }
}

void _syncDemoEmail(Service& svc) {
    Stmt upd(svc.db->handle(), "UPDATE users SET email = ? WHERE is_demo = 1 AND email <> ?");
    const std::string email = normalizeEmail(svc.options.demoEmail);
    upd.bindAll(email, email).run();
}

} // namespace

void prepareDatabase(Service& svc) {
    svc.db->exec(kSchema);
    Transaction tx(*svc.db);
    Stmt count(svc.db->handle(), "SELECT COUNT(*) FROM companies");
    count.step();
    if (count.integer(0) == 0)
        _seed(svc);
    else
        _syncDemoEmail(svc);
    tx.commit();
}

void settleDemoPassword(Service& svc) {
    std::string stored;
    {
        std::lock_guard lock(svc.dbMutex);
        Stmt q(svc.db->handle(), "SELECT password_hash FROM users WHERE is_demo = 1");
        if (!q.step())
            return;
        stored = q.text(0);
    }
    if (verifyPassword(svc.options.demoPassword, stored))
        return;
    const std::string hash = hashPassword(svc.options.demoPassword);
    std::lock_guard lock(svc.dbMutex);
    Stmt upd(svc.db->handle(), "UPDATE users SET password_hash = ? WHERE is_demo = 1");
    upd.bindAll(hash).run();
}
